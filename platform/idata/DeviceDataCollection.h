#pragma once
// A source of recorded samples for one input device during teach-plus
// playback: the data-tree library asks how many there are, of which kind,
// under which device name, and for sample n. Called on the evaluation side.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Frame.h"

class DeviceDataCollection {
 public:
  // Record n as the device library's readers make it; null when the index
  // names no record or its file is no such sample.
  using Image = std::shared_ptr<const Device::Image>;
  using PointCloud = std::shared_ptr<const Device::PointCloud>;

  virtual ~DeviceDataCollection() = default;
  virtual Image getImage(uint32_t index) = 0;
  virtual PointCloud getPcl(uint32_t index) = 0;
  // 1 image, 2 point cloud, 0 other.
  virtual int32_t collectionType() = 0;
  virtual uint32_t collectionSize() = 0;
  virtual std::string deviceName() = 0;
};

using DeviceDataCollectionList = std::vector<std::shared_ptr<DeviceDataCollection>>;
