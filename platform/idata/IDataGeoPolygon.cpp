/*
 * Keeps a polygon's points as child nodes: reading filters the children by class, and assigning
 * first fits their number, then overwrites the coordinates in place.
 */
#include "platform/idata/IDataGeoPolygon.h"

#include "platform/idata/IDataBasicDouble.h"

std::vector<IDataGeoPoint*> IDataGeoPolygon::points() const {
  std::vector<IDataGeoPoint*> out;
  for (IData* child : children()) {
    if (auto* point = dynamic_cast<IDataGeoPoint*>(child)) out.push_back(point);
  }
  return out;
}

void IDataGeoPolygon::vResize(size_t count) {
  std::vector<IDataGeoPoint*> list = points();
  // The index continues the list: growing from 3 to 5 adds "Point 3" and "Point 4".
  for (size_t i = list.size(); i < count; ++i) {
    vAppendChild(new IDataGeoPoint("Point " + std::to_string(i), eGetIoType()));
  }
  for (size_t i = list.size(); i > count; --i) delete list[i - 1];
}

// Points that already exist are reused, so their nodes survive with new values.
void IDataGeoPolygon::assign(const std::vector<Point3D>& source) {
  vResize(source.size());
  std::vector<IDataGeoPoint*> list = points();
  for (size_t i = 0; i < source.size(); ++i) {
    list[i]->poX()->setValue(source[i].x);
    list[i]->poY()->setValue(source[i].y);
    list[i]->poZ()->setValue(source[i].z);
  }
}
