#pragma once
// Results of line and arc fits: the fitted shape plus the points it was fitted
// through. Each derives from its shape, so a caller that tests the result class
// first can tell them apart.

#include <string>

#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataGeoShapes.h"

class IDataGeoLineResult : public IDataGeoLine {
 public:
  explicit IDataGeoLineResult(const std::string& description = "Line Result",
                              eI_IO_TYPE ioType = E_IO_TYPE_RESULT)
      : IDataGeoLine(description, ioType) {
    vAppendChild(new IDataGeoPoint("Point 3", ioType));
  }
  IDataGeoPoint* poPoint3() const { return poChild<IDataGeoPoint>("Point 3"); }
};

// An arc, the three points it runs through and one value (the fit's residual).
class IDataGeoArcResult : public IDataGeoArc {
 public:
  explicit IDataGeoArcResult(const std::string& description = "Arc Result",
                             eI_IO_TYPE ioType = E_IO_TYPE_RESULT)
      : IDataGeoArc(description, ioType) {
    vAppendChild(new IDataGeoPoint("Point 1", ioType));
    vAppendChild(new IDataGeoPoint("Point 2", ioType));
    vAppendChild(new IDataGeoPoint("Point 3", ioType));
    vAppendChild(new IDataBasicDouble("Value", ioType));
  }
  IDataGeoPoint* poPoint(int i) const {
    static const char* const kNames[] = {"Point 1", "Point 2", "Point 3"};
    return i >= 0 && i < 3 ? poChild<IDataGeoPoint>(kNames[i]) : nullptr;
  }
  IDataBasicDouble* poValue() const { return poDoubleChild("Value"); }
};
