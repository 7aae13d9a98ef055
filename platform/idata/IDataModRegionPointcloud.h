#pragma once
// A module that finds regions in a point cloud and keeps them as polygons in the
// sensor's chip coordinates. Its "Result" member carries the state of the search.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataMod.h"

class IDataModRegionPointcloud : public IDataMod {
 public:
  using Point = boost::geometry::model::d2::point_xy<double>;
  using Polygon = boost::geometry::model::polygon<Point>;

  // What the module is attached to; the record's value says whether regions exist.
  struct AttachedRecord {
    uint64_t u64Value = 0;
  };

  explicit IDataModRegionPointcloud(const std::string& description = "Module Region Pointcloud")
      : IDataMod(description) {
    vAppendChild(new IDataBasicBool("Result", E_IO_TYPE_RESULT));
  }

  std::vector<Polygon>& polygons() { return m_oPolygons; }
  // The polygons, already mapped into chip coordinates.
  const std::vector<Polygon>& getPolygonCsMapped() const { return m_oPolygons; }
  AttachedRecord& record() { return m_oRecord; }
  const AttachedRecord& record() const { return m_oRecord; }
  // The member whose state is the search's; null once removed.
  IData* poGetResultNode() const { return poGetChildNamed("Result"); }

 private:
  std::vector<Polygon> m_oPolygons;
  AttachedRecord m_oRecord;
};
