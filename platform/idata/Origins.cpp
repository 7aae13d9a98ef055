/*
 * Maps points by adding one shared translation, held by a single process-wide instance. The node
 * overload reads its coordinates, passes them to the numeric overload and stores the result in the
 * target.
 */
#include "platform/idata/Origins.h"

#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataGeoShapes.h"

Origins& Origins::instance() {
  static Origins origins;
  return origins;
}

IDataGeoCoordinate* Origins::find(const IData* point) const {
  return point != nullptr ? dynamic_cast<IDataGeoCoordinate*>(point->poGetParent()) : nullptr;
}

namespace {

// Prefers the value of the node that oGetDynamic returns; if that is no double node, the node's
// own value counts, and a null node counts as 0.
double valueOf(const IDataBasicDouble* node) {
  if (node == nullptr) return 0.0;
  const auto* source = dynamic_cast<const IDataBasicDouble*>(node->oGetDynamic(true));
  return source != nullptr ? source->value() : node->value();
}

}  // namespace

void Origins::vMapToChipCoordinates(IDataGeoPoint& target, const IDataGeoPoint& source) const {
  const auto mapped = vMapToChipCoordinates(valueOf(source.poX()), valueOf(source.poY()),
                                            valueOf(source.poZ()), nullptr);
  // All three results exist before the first write, so source and target may be the same point.
  IDataBasicDouble* out[] = {target.poX(), target.poY(), target.poZ()};
  for (int i = 0; i < 3; ++i) {
    if (out[i] != nullptr) out[i]->setValue(mapped[i]);
  }
}

std::array<double, 3> Origins::vMapToChipCoordinates(double x, double y, double z,
                                                     const IDataGeoCoordinate*) const {
  // Held for all three sums, so a concurrent change cannot mix old and new offsets.
  MutexLock lock(m_oMutex);
  return {x + m_oTranslation[0], y + m_oTranslation[1], z + m_oTranslation[2]};
}

void Origins::vSetTranslation(double x, double y, double z) {
  MutexLock lock(m_oMutex);
  m_oTranslation = {x, y, z};
}
