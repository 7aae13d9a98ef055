#pragma once
// The device library's readers of record files: an image from a bitmap file
// (uncompressed, 8-bit with palette or 32-bit, either row order), a point cloud
// from packed x, y, z, intensity floats. Bytes that are no such file give null
// (a gap record's empty file included). Safe for any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/Frame.h"

namespace Device {

class ImageReader {
 public:
  // Sides above this are refused: a record never holds more than a sensor delivers.
  static constexpr uint32_t kMaxSide = 20000;
  static std::shared_ptr<const Image> loadImage(const std::vector<uint8_t>& bytes);
};

class PointCloudReader {
 public:
  static std::shared_ptr<const PointCloud> loadPointcloud(const std::vector<uint8_t>& bytes);
};

}  // namespace Device
