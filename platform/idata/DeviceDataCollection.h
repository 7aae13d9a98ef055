#pragma once
// A source of recorded samples for one input device during teach-plus
// playback: the data-tree library asks how many there are, of which kind,
// under which device name, and for sample n. Called on the evaluation side.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DeviceDataCollection {
 public:
  // The bytes of one record file, as the device library's readers take them;
  // null when the index names no record.
  using Sample = std::shared_ptr<const std::vector<uint8_t>>;

  virtual ~DeviceDataCollection() = default;
  virtual Sample getImage(uint32_t index) = 0;
  virtual Sample getPcl(uint32_t index) = 0;
  // 1 image, 2 point cloud, 0 other.
  virtual int32_t collectionType() = 0;
  virtual uint32_t collectionSize() = 0;
  virtual std::string deviceName() = 0;
};

using DeviceDataCollectionList = std::vector<std::shared_ptr<DeviceDataCollection>>;
