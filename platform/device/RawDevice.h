#pragma once
// A device as the device library presents it: named feature categories.
// Not thread-safe: used under the manager's device lock.

#include <memory>
#include <string>
#include <vector>

#include "platform/device/FeatureCategory.h"

namespace Device {

class RawDevice {
 public:
  RawDevice() = default;
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;
  virtual ~RawDevice() = default;

  // The first category of that name, or null.
  FeatureCategory* findCategory(const std::string& name) const {
    for (const auto& category : m_oCategories) {
      if (category->name() == name) return category.get();
    }
    return nullptr;
  }
  FeatureCategory& addCategory(const std::string& name) {
    m_oCategories.push_back(std::make_unique<FeatureCategory>(name));
    return *m_oCategories.back();
  }

 private:
  std::vector<std::unique_ptr<FeatureCategory>> m_oCategories;
};

}  // namespace Device
