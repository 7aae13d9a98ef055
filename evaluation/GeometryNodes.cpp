/*
 * Writes text values into the geometry nodes of the data tree, and copies and prints polygons. The
 * setters get their node from poPrologue, which checks path, dynamic state and class, and then
 * apply the component texts in order; an empty text is skipped. Most shapes return the result of
 * the last text applied, whereas the box reports a failure of any component and may first ask its
 * module about the box as a whole. Callers should hold the tree lock, as the box setter uses a
 * shared scratch object guarded by it.
 */
#include "evaluation/GeometryNodes.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <sstream>

#include "evaluation/NodeValues.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataMod.h"

namespace {

using Component = std::pair<IDataBasicDouble*, const std::string*>;

// Prologue: the node of class T at the path, or the refusal in `result`.
template <typename T>
T* poPrologue(IData* root, GeoText path, bool release, eTCP_RESULT& result) {
  // Only a missing root or node gives E_TCP_IDATA_INVALID_PATH; a refused dynamic node and a node
  // of another class both give E_TCP_IDATA_EXECUTION.
  IData* node = root != nullptr ? root->poGetIDataByPath(path) : nullptr;
  if (node == nullptr) {
    result = E_TCP_IDATA_INVALID_PATH;
    return nullptr;
  }
  // The reset comes before the class check, so it also reaches a node that then turns out to be of
  // another class.
  if (release) {
    node->vResetDynamic();
  } else if (node->bIsDynamic()) {
    result = E_TCP_IDATA_EXECUTION;
    return nullptr;
  }
  T* typed = dynamic_cast<T*>(node);
  result = typed != nullptr ? E_TCP_OK : E_TCP_IDATA_EXECUTION;
  return typed;
}

// The typed double setter on each component with a text; the last result counts.
eTCP_RESULT eApplyTyped(std::initializer_list<Component> components) {
  eTCP_RESULT result = E_TCP_OK;
  for (const Component& c : components) {
    if (c.second->empty()) continue;
    // There is no early exit: with x refused and z accepted, every given text is tried and the
    // result of z is returned. With all texts empty the result stays E_TCP_OK.
    result = eSetValue(c.first, *c.second, "", "", "", false);
  }
  return result;
}

// The node path form on each component with a text.
eTCP_RESULT eApplyByPath(IData* root, std::initializer_list<Component> components) {
  eTCP_RESULT result = E_TCP_OK;
  for (const Component& c : components) {
    if (c.second->empty()) continue;
    // A missing component has no path to ask for. The loop goes on, and a later text may replace
    // this result.
    if (c.first == nullptr) {
      result = E_TCP_IDATA_INVALID_PATH;
      continue;
    }
    result = eSetValue(root, c.first->oGetPath(), *c.second, "", "", "", false);
  }
  return result;
}

// Lets a shape without one of its points still fill its component table: the entry is null, and
// the code that applies the texts decides what that means.
IDataBasicDouble* nullIfNo(IDataGeoPoint* p, IDataBasicDouble* (IDataGeoPoint::*get)() const) {
  return p != nullptr ? (p->*get)() : nullptr;
}

IDataGeoPoint* originOf(IDataGeoCoordinate* c) { return c != nullptr ? c->poOrigin() : nullptr; }

}  // namespace

eTCP_RESULT eSetGeoPoint(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, bool release) {
  eTCP_RESULT result;
  auto* p = poPrologue<IDataGeoPoint>(root, path, release, result);
  if (p == nullptr) return result;
  // A component holds only the address of its text, which is enough because the list is used up
  // within this call.
  return eApplyTyped({{p->poX(), &x}, {p->poY(), &y}, {p->poZ(), &z}});
}

eTCP_RESULT eSetGeoLine(IData* root, GeoText path, GeoText x1, GeoText y1, GeoText z1, GeoText x2,
                        GeoText y2, GeoText z2, bool release) {
  eTCP_RESULT result;
  auto* l = poPrologue<IDataGeoLine>(root, path, release, result);
  if (l == nullptr) return result;
  IDataGeoPoint* a = l->poPoint1();
  IDataGeoPoint* b = l->poPoint2();
  // First point before second, so with only x1 and y2 given the result is that of y2.
  return eApplyTyped({{nullIfNo(a, &IDataGeoPoint::poX), &x1},
                      {nullIfNo(a, &IDataGeoPoint::poY), &y1},
                      {nullIfNo(a, &IDataGeoPoint::poZ), &z1},
                      {nullIfNo(b, &IDataGeoPoint::poX), &x2},
                      {nullIfNo(b, &IDataGeoPoint::poY), &y2},
                      {nullIfNo(b, &IDataGeoPoint::poZ), &z2}});
}

namespace {

// Applies origin, then angles. The incoming result is returned unchanged when all six texts are
// empty, which is why callers pass E_TCP_OK. A null coordinate makes all six components null.
eTCP_RESULT eApplyCoordinate(IDataGeoCoordinate* c, GeoText x, GeoText y, GeoText z, GeoText phi,
                             GeoText theta, GeoText psi, eTCP_RESULT result) {
  IDataGeoPoint* o = originOf(c);
  for (const Component& part :
       {Component{nullIfNo(o, &IDataGeoPoint::poX), &x}, Component{nullIfNo(o, &IDataGeoPoint::poY), &y},
        Component{nullIfNo(o, &IDataGeoPoint::poZ), &z},
        Component{c != nullptr ? c->poPhi() : nullptr, &phi},
        Component{c != nullptr ? c->poTheta() : nullptr, &theta},
        Component{c != nullptr ? c->poPsi() : nullptr, &psi}}) {
    if (!part.second->empty()) result = eSetValue(part.first, *part.second, "", "", "", false);
  }
  return result;
}

}  // namespace

eTCP_RESULT eSetGeoCoordinate(IData* root, GeoText path, GeoText x, GeoText y, GeoText z,
                              GeoText phi, GeoText theta, GeoText psi, bool release) {
  eTCP_RESULT result;
  auto* c = poPrologue<IDataGeoCoordinate>(root, path, release, result);
  if (c == nullptr) return result;
  return eApplyCoordinate(c, x, y, z, phi, theta, psi, E_TCP_OK);
}

eTCP_RESULT eSetGeoRectangle(IData* root, GeoText path, GeoText x, GeoText y, GeoText z,
                             GeoText phi, GeoText theta, GeoText psi, GeoText width,
                             GeoText height, bool release) {
  eTCP_RESULT result;
  auto* r = poPrologue<IDataGeoRectangle>(root, path, release, result);
  if (r == nullptr) return result;
  // The frame's result carries on into the loop below and is replaced only if a width or height is
  // given.
  result = eApplyCoordinate(r->poFrame(), x, y, z, phi, theta, psi, E_TCP_OK);
  for (const Component& part : {Component{r->poWidth(), &width}, Component{r->poHeight(), &height}}) {
    if (!part.second->empty()) result = eSetValue(part.first, *part.second, "", "", "", false);
  }
  return result;
}

eTCP_RESULT eSetGeoCircle(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText phi,
                          GeoText theta, GeoText psi, GeoText dia, bool release) {
  eTCP_RESULT result;
  auto* c = poPrologue<IDataGeoCircle>(root, path, release, result);
  if (c == nullptr) return result;
  IDataGeoCoordinate* centre = c->poCenter();
  IDataGeoPoint* o = originOf(centre);
  // The circle sets its components by their paths, unlike the rectangle and arc, so a text for a
  // component it lacks gives E_TCP_IDATA_INVALID_PATH.
  return eApplyByPath(root, {{nullIfNo(o, &IDataGeoPoint::poX), &x},
                             {nullIfNo(o, &IDataGeoPoint::poY), &y},
                             {nullIfNo(o, &IDataGeoPoint::poZ), &z},
                             {centre != nullptr ? centre->poPhi() : nullptr, &phi},
                             {centre != nullptr ? centre->poTheta() : nullptr, &theta},
                             {centre != nullptr ? centre->poPsi() : nullptr, &psi},
                             {c->poDiameter(), &dia}});
}

eTCP_RESULT eSetGeoArc(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText phi,
                       GeoText theta, GeoText psi, GeoText dia, GeoText angleStart,
                       GeoText angleSpan, bool release) {
  eTCP_RESULT result;
  auto* a = poPrologue<IDataGeoArc>(root, path, release, result);
  if (a == nullptr) return result;
  // Centre first, then diameter and angles: with only x and dia given, the result of dia is
  // returned.
  result = eApplyCoordinate(a->poCenter(), x, y, z, phi, theta, psi, E_TCP_OK);
  for (const Component& part : {Component{a->poDiameter(), &dia}, Component{a->poAngleStart(), &angleStart},
                                Component{a->poAngleSpan(), &angleSpan}}) {
    if (!part.second->empty()) result = eSetValue(part.first, *part.second, "", "", "", false);
  }
  return result;
}

namespace {

// Carries a proposed box to the module check.
IDataGeoBox& scratchBox() REQUIRES(g_RunMutex) {
  // Made at first use and then reused for each proposal, so it still holds the previous one's
  // values until they are overwritten. The tree lock keeps two proposals from mixing.
  static IDataGeoBox* box = [] { return new IDataGeoBox("Scratch Box"); }();
  return *box;
}

}  // namespace

eTCP_RESULT eSetGeoBox(IData* root, GeoText path, GeoText x, GeoText y, GeoText z, GeoText width,
                       GeoText height, GeoText depth, bool release) {
  eTCP_RESULT result;
  auto* box = poPrologue<IDataGeoBox>(root, path, release, result);
  if (box == nullptr) return result;
  IDataGeoPoint* o = box->poOrigin();
  // The order must match the scratch array below, since the copy loop pairs the two by index and
  // counts on six entries in both.
  const Component parts[] = {{nullIfNo(o, &IDataGeoPoint::poX), &x},
                             {nullIfNo(o, &IDataGeoPoint::poY), &y},
                             {nullIfNo(o, &IDataGeoPoint::poZ), &z},
                             {box->poWidth(), &width},
                             {box->poHeight(), &height},
                             {box->poDepth(), &depth}};
  if (IDataMod* module = box->poGetModule()) {
    IDataGeoBox& proposed = scratchBox();
    IDataGeoPoint* so = proposed.poOrigin();
    IDataBasicDouble* scratch[] = {so->poX(), so->poY(), so->poZ(), proposed.poWidth(),
                                   proposed.poHeight(), proposed.poDepth()};
    for (size_t i = 0; i < 6; ++i) {
      // All six components go into the proposal, also those with an empty text. The node's current
      // value is passed beside the text, or 0.0 where the component is missing.
      const double current = parts[i].first != nullptr ? parts[i].first->value() : 0.0;
      vSetDoubleValueWithoutCorrection(scratch[i], *parts[i].second, current);
    }
    const int answer = module->eCheckBoxProposal(box, proposed);
    // kBoxTaken ends with success and nothing more is written here, kBoxToComponents goes on to
    // the loop below, and any other answer refuses the box before this function changes a
    // component.
    if (answer == IDataMod::kBoxTaken) return E_TCP_OK;
    if (answer != IDataMod::kBoxToComponents) return E_TCP_IDATA_INVALID_VALUE;
  }
  // A failure is remembered but does not stop the loop: with x refused and depth accepted, depth
  // is applied and the answer is still E_TCP_IDATA_INVALID_VALUE. A text for a missing component
  // counts as a failure.
  bool failed = false;
  for (const Component& part : parts) {
    if (part.second->empty()) continue;
    if (part.first == nullptr || eCheckAndApplyDoubleValue(part.first, *part.second, true) != E_TCP_OK) {
      failed = true;
    }
  }
  return failed ? E_TCP_IDATA_INVALID_VALUE : E_TCP_OK;
}

eTCP_RESULT eSetGeoPolygon(IData* root, GeoText path,
                           const std::vector<IDataGeoPolygon::Point3D>& points, bool release) {
  eTCP_RESULT result;
  auto* polygon = poPrologue<IDataGeoPolygon>(root, path, release, result);
  if (polygon == nullptr) return result;
  polygon->assign(points);
  return E_TCP_OK;
}

eTCP_RESULT eSetGeoPolygon(IData* root, GeoText path, const IDataGeoPolygon& source, bool release) {
  // The coordinates are copied as numbers before the target is looked up or released, so the
  // source may be the target polygon itself.
  std::vector<IDataGeoPolygon::Point3D> points;
  for (IDataGeoPoint* p : source.points()) {
    points.push_back({p->poX()->value(), p->poY()->value(), p->poZ()->value()});
  }
  return eSetGeoPolygon(root, path, points, release);
}

std::pair<uint32_t, std::string> eGetGeoPolygon(const IData* root, GeoText path) {
  // The cast serves only the lookup, which is done on a non-const root; the node found is held as
  // const again.
  const IData* node = root != nullptr ? const_cast<IData*>(root)->poGetIDataByPath(path) : nullptr;
  if (node == nullptr) return {E_TCP_IDATA_INVALID_PATH, std::string()};
  // Reading goes through oGetDynamic, for the polygon here and for each coordinate below, whereas
  // the setters work on the node found at the path.
  const auto* polygon = dynamic_cast<const IDataGeoPolygon*>(node->oGetDynamic(false));
  if (polygon == nullptr) return {E_TCP_IDATA_EXECUTION, std::string()};
  // The stream's default format keeps six significant digits, so 1234.5678 is written as 1234.57.
  std::ostringstream out;
  bool first = true;
  for (IDataGeoPoint* p : polygon->points()) {
    // The separator goes before every point but the first: (1, 2, 0) and (3, 4, 5) give
    // "1|2|0@3|4|5", the form parsePolygonPoints reads. A polygon without points gives E_TCP_OK
    // and an empty text.
    if (!first) out << "@";
    first = false;
    const IDataBasicDouble* xyz[] = {p->poX(), p->poY(), p->poZ()};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) out << "|";
      const auto* v = xyz[i] != nullptr
                          ? dynamic_cast<const IDataBasicDouble*>(xyz[i]->oGetDynamic(false))
                          : nullptr;
      // A coordinate that is missing or does not resolve to a double is written as 0, so each
      // point keeps its three parts.
      out << (v != nullptr ? v->value() : 0.0);
    }
  }
  return {E_TCP_OK, out.str()};
}
