#pragma once
// The registry of coordinate systems: which coordinate node a point belongs to,
// and the mapping of points into chip coordinates (origin top-left). The stand-in
// maps by one translation, settable so tests can see it applied.
// Callers hold g_RunMutex; the translation has its own guard.

#include <array>

#include "utils/Mutex.h"

class IData;
class IDataGeoCoordinate;
class IDataGeoPoint;

class Origins {
 public:
  static Origins& instance();

  // The coordinate node of the point: its parent when that is one, else null.
  IDataGeoCoordinate* find(const IData* point) const;
  // `target` takes `source` mapped into chip coordinates (stored values).
  void vMapToChipCoordinates(IDataGeoPoint& target, const IDataGeoPoint& source) const;
  // x, y, z given in `coordinate` (may be null) mapped into chip coordinates.
  std::array<double, 3> vMapToChipCoordinates(double x, double y, double z,
                                              const IDataGeoCoordinate* coordinate) const;

  void vSetTranslation(double x, double y, double z);

 private:
  Origins() = default;
  mutable Mutex m_oMutex;
  std::array<double, 3> m_oTranslation GUARDED_BY(m_oMutex) = {0.0, 0.0, 0.0};
};
