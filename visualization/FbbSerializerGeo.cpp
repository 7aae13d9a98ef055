// Geometry values, every position mapped into chip coordinates (origin top-left).
#include <array>
#include <string_view>

#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoResults.h"
#include "platform/idata/Origins.h"
#include "visualization/FbbSerializer.h"

namespace {

bool isError(const IData& node) { return node.s32GetState() == IData::kStateError; }

// The value of the node that supplies the child's value; 0 for a missing child.
double sourceValue(const IDataBasicDouble* node) {
  if (node == nullptr) return 0.0;
  // The cast gives null without a source and also for a source of another class; the node's own
  // value serves in both cases.
  const auto* source = dynamic_cast<const IDataBasicDouble*>(node->oGetDynamic(true));
  return source != nullptr ? source->value() : node->value();
}

// Reads the child itself and does not ask for its source, unlike sourceValue. Which of the two a
// serializer uses decides whether a linked child shows the source's number or its own.
double storedValue(const IDataBasicDouble* node) { return node != nullptr ? node->value() : 0.0; }

// The first node below `node` whose names from there, joined by ".", are `rest`
// (a name may hold dots), depth first; null for none.
IData* below(const IData& node, std::string_view rest) {
  for (IData* child : node.children()) {
    const std::string& name = child->oGetDescription();
    // compare() clips at the end of rest, so a name longer than what is left cannot match, and the
    // index two lines on stays in range.
    if (rest.compare(0, name.size(), name) != 0) continue;
    if (rest.size() == name.size()) return child;
    // The name has to end at a dot: for "Center.Origin" a child "Center" goes on with "Origin",
    // while a child "Cent" is followed by an "e" and is skipped.
    if (rest[name.size()] != '.') continue;
    // A dead end does not stop the loop. If "Center" has no "Origin" below it, a later sibling
    // named "Center.Origin" can still match.
    if (IData* found = below(*child, rest.substr(name.size() + 1))) return found;
  }
  return nullptr;
}

// The point at `rest` below the node, or null. Searched from the node, not from
// the root by its whole path: the cost does not grow with the node's depth or
// with the siblings of the nodes above it.
IDataGeoPoint* pointAt(const IData& node, std::string_view rest) {
  // Only the first node found is tested: if it is of another class the result is null, and no
  // later node of the same name is tried.
  return dynamic_cast<IDataGeoPoint*>(below(node, rest));
}

}  // namespace

fbs::Point3D FbbSerializer::mapPointToTL(const IDataGeoPoint& point) {
  // The mapping takes a point node as its target, so a local one serves for the length of the call
  // and only its three coordinates are copied out.
  IDataGeoPoint target(IDataGeoPoint::friendlyName, E_IO_TYPE_INPUT);
  Origins::instance().vMapToChipCoordinates(target, point);
  return fbs::Point3D(sourceValue(target.poX()), sourceValue(target.poY()),
                      sourceValue(target.poZ()));
}

fbs::Point3D FbbSerializer::mapPointToTL(const IDataGeoPoint& point,
                                         const IDataGeoCoordinate* coordinate) {
  // Here the caller chooses the coordinate system, and plain numbers go in and out, so no
  // temporary node is needed.
  const auto m = Origins::instance().vMapToChipCoordinates(
      sourceValue(point.poX()), sourceValue(point.poY()), sourceValue(point.poZ()), coordinate);
  return fbs::Point3D(m[0], m[1], m[2]);
}

fbs::CoordinatePoint FbbSerializer::mapCoordinatePointToTL(const IDataGeoPoint& point) {
  const fbs::Point3D mapped = mapPointToTL(point);
  // The coordinate system is looked up for the source when the point is linked to another point,
  // otherwise for the point itself.
  const IData* own = &point;
  if (const auto* source = dynamic_cast<const IDataGeoPoint*>(point.oGetDynamic(false))) {
    own = source;
  }
  const IDataGeoCoordinate* coordinate = Origins::instance().find(own);
  // Without a known system the mapped position is still sent, with all three angles 0.
  if (coordinate == nullptr) return fbs::CoordinatePoint(mapped, 0.0, 0.0, 0.0);
  // The angles go by position, as psi, phi, theta. All are doubles, so the compiler would not
  // notice a swap.
  return fbs::CoordinatePoint(mapped, sourceValue(coordinate->poPsi()),
                              sourceValue(coordinate->poPhi()), sourceValue(coordinate->poTheta()));
}

EntryOffset FbbSerializer::serialize(IDataGeoPoint& node, Fbb& fbb) {
  const fbs::Point3D p = mapPointToTL(node);
  // The struct is copied into the table during the call, so a pointer to a local is enough.
  auto value = fbs::CreateGeoPointValue(fbb, &p, isError(node));
  return finishEntry(node, fbs::NodeData_GeoPointValue, value.Union(), fbb);
}

namespace {

// The line part, with `error` only when asked (a line result keeps it outside).
flatbuffers::Offset<fbs::GeoLineValue> lineValue(const IDataGeoLine& line, Fbb& fbb, bool error) {
  // Points are structs stored inside the table, so they can be mapped and added while it is open.
  // Tables, strings and vectors could not be created here.
  fbs::GeoLineValueBuilder value(fbb);
  fbs::Point3D start, end;
  // A missing end point leaves its field absent, which a reader can tell from a point at 0, 0, 0.
  if (IDataGeoPoint* p = line.poPoint1()) {
    start = FbbSerializer::mapPointToTL(*p);
    value.add_start(&start);
  }
  if (IDataGeoPoint* p = line.poPoint2()) {
    end = FbbSerializer::mapPointToTL(*p);
    value.add_end(&end);
  }
  value.add_error(error);
  return value.Finish();
}

}  // namespace

EntryOffset FbbSerializer::serialize(IDataGeoLine& node, Fbb& fbb) {
  auto value = lineValue(node, fbb, isError(node));
  return finishEntry(node, fbs::NodeData_GeoLineValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoLineResult& node, Fbb& fbb) {
  // The inner line is finished before the result table opens. Its error is passed as false; the
  // node's error is set once, on the result.
  auto line = lineValue(node, fbb, false);
  fbs::GeoLineResultValueBuilder value(fbb);
  value.add_line(line);
  fbs::Point3D p;
  if (IDataGeoPoint* third = node.poPoint3()) {
    p = mapPointToTL(*third);
    value.add_point(&p);
  }
  value.add_error(isError(node));
  return finishEntry(node, fbs::NodeData_GeoLineResultValue, value.Finish().Union(), fbb);
}

flatbuffers::Offset<fbs::GeoArcValue> FbbSerializer::createArcObject(IDataGeoArc& arc, Fbb& fbb) {
  fbs::GeoArcValueBuilder value(fbb);
  value.add_diameter(sourceValue(arc.poDiameter()));
  value.add_start_angle(sourceValue(arc.poAngleStart()));
  value.add_angle_span(sourceValue(arc.poAngleSpan()));
  fbs::CoordinatePoint center;
  // The centre sits two levels down and is reached by name. When it is not found, the diameter and
  // angles are still sent without it.
  if (IDataGeoPoint* origin = pointAt(arc, "Center.Origin")) {
    center = mapCoordinatePointToTL(*origin);
    value.add_center(&center);
  }
  value.add_error(isError(arc));
  return value.Finish();
}

EntryOffset FbbSerializer::serialize(IDataGeoArc& node, Fbb& fbb) {
  auto value = createArcObject(node, fbb);
  return finishEntry(node, fbs::NodeData_GeoArcValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoArcResult& node, Fbb& fbb) {
  // Built from the same node, so the inner arc carries the same error as the result, unlike the
  // line result above.
  auto arc = createArcObject(node, fbb);
  fbs::GeoArcResultValueBuilder value(fbb);
  value.add_arc(arc);
  std::array<fbs::Point3D, 3> points;
  for (int i = 0; i < 3; ++i) {
    if (IDataGeoPoint* p = node.poPoint(i)) points[i] = mapPointToTL(*p);
  }
  // Each index has its own field, so a gap stays a gap: with points 0 and 2 present, point1 and
  // point3 are written and point2 is absent.
  if (node.poPoint(0) != nullptr) value.add_point1(&points[0]);
  if (node.poPoint(1) != nullptr) value.add_point2(&points[1]);
  if (node.poPoint(2) != nullptr) value.add_point3(&points[2]);
  // The child's own number, while the diameter and angles inside the arc follow links to their
  // sources.
  value.add_value(storedValue(node.poValue()));
  value.add_error(isError(node));
  return finishEntry(node, fbs::NodeData_GeoArcResultValue, value.Finish().Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoCircle& node, Fbb& fbb) {
  fbs::GeoCircleValueBuilder value(fbb);
  value.add_diameter(sourceValue(node.poDiameter()));
  fbs::Point3D center;
  // Only the position of the centre is sent; the arc above also sends the angles of its coordinate
  // system.
  if (IDataGeoPoint* origin = pointAt(node, "Center.Origin")) {
    center = mapPointToTL(*origin);
    value.add_center(&center);
  }
  value.add_error(isError(node));
  return finishEntry(node, fbs::NodeData_GeoCircleValue, value.Finish().Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoCoordinate& node, Fbb& fbb) {
  fbs::GeoCoordinateValueBuilder value(fbb);
  fbs::Point3D origin;
  if (IDataGeoPoint* p = node.poOrigin()) {
    origin = mapPointToTL(*p);
    value.add_origin(&origin);
  }
  // The angles are the node's own stored ones; the frame of a rectangle below takes them from the
  // sources instead.
  value.add_theta(storedValue(node.poTheta()));
  value.add_psi(storedValue(node.poPsi()));
  value.add_phi(storedValue(node.poPhi()));
  value.add_error(isError(node));
  return finishEntry(node, fbs::NodeData_GeoCoordinateValue, value.Finish().Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoRectangle& node, Fbb& fbb) {
  flatbuffers::Offset<fbs::CoordinateSystemValue> frameValue;
  if (IDataGeoCoordinate* frame = node.poFrame()) {
    // Angles of the frame's source when linked, origin always the frame's own.
    const IDataGeoCoordinate* angles = frame;
    if (auto* source = dynamic_cast<IDataGeoCoordinate*>(frame->oGetDynamic(true))) angles = source;
    // This table has to be finished before the rectangle's builder starts, so only its offset
    // leaves the block.
    fbs::CoordinateSystemValueBuilder system(fbb);
    fbs::Point3D origin;
    if (IDataGeoPoint* p = frame->poOrigin()) {
      origin = mapPointToTL(*p);
      system.add_origin(&origin);
    }
    // Links are followed twice: first from the frame to its source, then from that system's angle
    // to the node supplying it.
    system.add_theta(sourceValue(angles->poTheta()));
    system.add_psi(sourceValue(angles->poPsi()));
    system.add_phi(sourceValue(angles->poPhi()));
    frameValue = system.Finish();
  }
  fbs::GeoRectangleValueBuilder value(fbb);
  // Without a frame the field is left out, and width and height are still sent.
  if (!frameValue.IsNull()) value.add_frame(frameValue);
  value.add_width(storedValue(node.poWidth()));
  value.add_height(storedValue(node.poHeight()));
  value.add_error(isError(node));
  return finishEntry(node, fbs::NodeData_GeoRectangleValue, value.Finish().Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoBox& node, Fbb& fbb) {
  IDataGeoPoint* origin = node.poOrigin();
  const double w = storedValue(node.poWidth());
  const double h = storedValue(node.poHeight());
  // Both offsets stay null when the box has no origin; the value then has neither corners nor
  // region.
  flatbuffers::Offset<flatbuffers::Vector<const fbs::Point3D*>> corners;
  flatbuffers::Offset<fbs::RoiValue> roi;
  if (origin != nullptr) {
    // A linked origin takes its coordinate system from the source point, while x, y and z below
    // are the origin's own stored numbers.
    const IData* own = origin;
    if (auto* source = dynamic_cast<IDataGeoPoint*>(origin->oGetDynamic(true))) own = source;
    // Without a known coordinate system the mapping takes the chip's own (null).
    const IDataGeoCoordinate* coordinate = Origins::instance().find(own);
    const double x = storedValue(origin->poX());
    const double y = storedValue(origin->poY());
    const double z = storedValue(origin->poZ());
    // The corners run round the box from its origin: x 10, y 20, w 4, h 3 give (10,20), (14,20),
    // (14,23), (10,23), all at the same z. The size is added before mapping, so it counts along
    // the axes of the box's own system.
    const std::array<std::array<double, 3>, 4> raw = {
        {{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}}};
    std::vector<fbs::Point3D> mapped;
    for (const auto& c : raw) {
      // Each corner is mapped by itself, so a rotated system gives a rotated outline.
      const auto m = Origins::instance().vMapToChipCoordinates(c[0], c[1], c[2], coordinate);
      mapped.emplace_back(m[0], m[1], m[2]);
    }
    corners = fbb.CreateVectorOfStructs(mapped);
    // The region maps only its origin and keeps width and height as stored, so a rotation shows in
    // the corners alone.
    const fbs::Point3D roiOrigin = mapPointToTL(*origin);
    roi = fbs::CreateRoiValue(fbb, &roiOrigin, w, h);
  }
  auto value = fbs::CreateGeoBoxValue(fbb, roi, corners, isError(node));
  return finishEntry(node, fbs::NodeData_GeoBoxValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataGeoPolygon& node, Fbb& fbb) {
  std::vector<fbs::Point3D> vertices;
  // The vertices keep the order of points(), which is what defines the outline.
  for (IDataGeoPoint* p : node.points()) vertices.push_back(mapPointToTL(*p));
  auto vector = fbb.CreateVectorOfStructs(vertices);  // written even when empty
  auto value = fbs::CreateGeoPolygonValue(fbb, vector, isError(node));
  return finishEntry(node, fbs::NodeData_GeoPolygonValue, value.Union(), fbb);
}
