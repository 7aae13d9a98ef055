/*
 * Builds the composed shapes by appending their component children in the constructors. The
 * descriptions given here are the keys the header's accessors search for, so a name changed on one
 * side only makes that accessor return null. The io type of the shape is handed down to each
 * component, nested ones included.
 */
#include "platform/idata/IDataGeoShapes.h"

#include "platform/idata/IDataBasicDouble.h"

namespace {

void addDoubles(IData& node, eI_IO_TYPE ioType, std::initializer_list<const char*> names) {
  for (const char* name : names) node.vAppendChild(new IDataBasicDouble(name, ioType));
}

}  // namespace

IDataGeoLine::IDataGeoLine(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  vAppendChild(new IDataGeoPoint("Point 1", ioType));
  vAppendChild(new IDataGeoPoint("Point 2", ioType));
}

IDataGeoCoordinate::IDataGeoCoordinate(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  // The origin is a point with its own X, Y and Z; the angles sit beside it as plain doubles.
  vAppendChild(new IDataGeoPoint("Origin", ioType));
  addDoubles(*this, ioType, {"Phi", "Theta", "Psi"});
}

IDataGeoRectangle::IDataGeoRectangle(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  // Position and rotation come with the nested coordinate, so X is reached through Frame, then
  // Origin.
  vAppendChild(new IDataGeoCoordinate("Frame", ioType));
  addDoubles(*this, ioType, {"Width", "Height"});
}

IDataGeoCircle::IDataGeoCircle(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  vAppendChild(new IDataGeoCoordinate("Center", ioType));
  addDoubles(*this, ioType, {"Diameter"});
}

IDataGeoArc::IDataGeoArc(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  vAppendChild(new IDataGeoCoordinate("Center", ioType));
  addDoubles(*this, ioType, {"Diameter", "Angle Start", "Angle Span"});
}

IDataGeoBox::IDataGeoBox(const std::string& description, eI_IO_TYPE ioType)
    : IDataGeo(description, ioType) {
  // A bare point, not a coordinate: a box carries no angles.
  vAppendChild(new IDataGeoPoint("Origin", ioType));
  addDoubles(*this, ioType, {"Width", "Height", "Depth"});
}
