#pragma once
// What an input device of the device library delivers: an image (rows top
// down, packed, one byte a pixel for grey formats, four for BGRA) or a point
// cloud of x, y, z, intensity floats. Immutable once made, so a frame can be
// shared between the device and its readers.

#include <cstdint>
#include <memory>
#include <vector>

namespace Device {

struct Image {
  int width = 0;
  int height = 0;
  int format = 0;         // pixel format: 1 grey, 2 colour
  int bytesPerPixel = 0;  // 1 or 4
  std::vector<uint8_t> pixels;
};

struct PointCloud {
  struct Point {
    float x;
    float y;
    float z;
    float intensity;
  };
  std::vector<Point> points;
};

// One delivered sample: an image, a point cloud, or nothing.
struct Frame {
  std::shared_ptr<const Image> image;
  std::shared_ptr<const PointCloud> cloud;
  bool empty() const { return !image && !cloud; }
};

}  // namespace Device
