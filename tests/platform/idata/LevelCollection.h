#pragma once
// Recorded grey images of one level each, as the device library's reader makes
// them from record files; a negative level is a record whose file is no image.

#include <memory>
#include <string>
#include <vector>

#include "platform/idata/DeviceDataCollection.h"

class LevelCollection : public DeviceDataCollection {
 public:
  explicit LevelCollection(const std::vector<int>& levels, int width = 8, int height = 6) {
    for (int level : levels) {
      if (level < 0) {
        m_oImages.push_back(nullptr);
        continue;
      }
      auto image = std::make_shared<Device::Image>();
      image->width = width;
      image->height = height;
      image->format = 1;
      image->bytesPerPixel = 1;
      image->pixels.assign(static_cast<size_t>(width * height), static_cast<uint8_t>(level));
      m_oImages.push_back(image);
    }
  }
  Image getImage(uint32_t index) override { return index < m_oImages.size() ? m_oImages[index] : nullptr; }
  PointCloud getPcl(uint32_t) override { return nullptr; }
  int32_t collectionType() override { return 1; }
  uint32_t collectionSize() override { return static_cast<uint32_t>(m_oImages.size()); }
  std::string deviceName() override { return "cam"; }

 private:
  std::vector<Image> m_oImages;
};
