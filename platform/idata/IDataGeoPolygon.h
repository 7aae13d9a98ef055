#pragma once
// A polygon: a list of point children, "Point 0", "Point 1", ... in list order.

#include <string>
#include <vector>

#include "platform/idata/IDataGeo.h"

class IDataGeoPolygon : public IDataGeo {
 public:
  struct Point3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
  };

  explicit IDataGeoPolygon(const std::string& description = "Polygon",
                           eI_IO_TYPE ioType = E_IO_TYPE_INPUT)
      : IDataGeo(description, ioType) {}

  // The point children in list order.
  std::vector<IDataGeoPoint*> points() const;
  // Replaces the points by the list.
  void assign(const std::vector<Point3D>& points);
  // Grows with origin points or drops points from the end.
  void vResize(size_t count);
};
