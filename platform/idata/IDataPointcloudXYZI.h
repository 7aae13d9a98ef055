/*
 * Keeps the points in one flat vector beside a separate width and height. The intermediate base
 * lets code handle a cloud without knowing its point layout.
 */
#pragma once
// A point cloud of x, y, z and intensity, single precision, width × height points.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/idata/IData.h"

class IDataPointcloud : public IData {
 public:
  using IData::IData;
};

class IDataPointcloudXYZI : public IDataPointcloud {
 public:
  static constexpr const char* friendlyName = "Pointcloud XYZI";

  struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float intensity = 0.0f;
  };

  explicit IDataPointcloudXYZI(const std::string& description = friendlyName,
                               eI_IO_TYPE ioType = E_IO_TYPE_INPUT)
      : IDataPointcloud(description, ioType) {}

  std::vector<Point>& points() { return m_oPoints; }
  const std::vector<Point>& points() const { return m_oPoints; }
  // Set independently of the vector: resizing the points does not update these, so whoever fills
  // the cloud sets both.
  uint32_t u32Width = 0;
  uint32_t u32Height = 0;

 private:
  std::vector<Point> m_oPoints;
};
