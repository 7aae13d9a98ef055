#pragma once
// Geometry nodes: each is made of child double nodes, its components, found by
// description. A point has "X", "Y" and "Z".

#include <string>

#include "platform/idata/IData.h"

class IDataBasicDouble;

class IDataGeo : public IData {
 public:
  using IData::IData;

 protected:
  // The child of that description when it is a double node, else null.
  IDataBasicDouble* poDoubleChild(const char* name) const;
  template <typename T>
  T* poChild(const char* name) const {
    return dynamic_cast<T*>(poGetChildNamed(name));
  }
};

class IDataGeoPoint : public IDataGeo {
 public:
  static constexpr const char* friendlyName = "Point";

  explicit IDataGeoPoint(const std::string& description = friendlyName,
                         eI_IO_TYPE ioType = E_IO_TYPE_INPUT, double x = 0.0, double y = 0.0,
                         double z = 0.0);

  IDataBasicDouble* poX() const { return poDoubleChild("X"); }
  IDataBasicDouble* poY() const { return poDoubleChild("Y"); }
  IDataBasicDouble* poZ() const { return poDoubleChild("Z"); }
};
