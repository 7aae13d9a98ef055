/*
 * Builds a point as a node with three double children, and finds double components by description
 * with a checked cast, so one of another class reads as null.
 */
#include "platform/idata/IDataGeo.h"

#include "platform/idata/IDataBasicDouble.h"

IDataBasicDouble* IDataGeo::poDoubleChild(const char* name) const {
  return poChild<IDataBasicDouble>(name);
}

IDataGeoPoint::IDataGeoPoint(const std::string& description, eI_IO_TYPE ioType, double x,
                             double y, double z)
    : IDataGeo(description, ioType) {
  vAppendChild(new IDataBasicDouble("X", ioType, x));
  vAppendChild(new IDataBasicDouble("Y", ioType, y));
  vAppendChild(new IDataBasicDouble("Z", ioType, z));
}
