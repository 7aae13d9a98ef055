#pragma once
// A named group of a raw device's features, looked up by exact name.

#include <memory>
#include <string>
#include <vector>

#include "platform/device/Feature.h"

namespace Device {

class FeatureCategory {
 public:
  explicit FeatureCategory(std::string name) : m_oName(std::move(name)) {}

  const std::string& name() const { return m_oName; }
  // The first feature of that name, or null.
  Feature* findFeature(const std::string& name) const {
    for (const auto& feature : m_oFeatures) {
      if (feature->name() == name) return feature.get();
    }
    return nullptr;
  }
  Feature& addFeature(const std::string& name, boost::any value) {
    m_oFeatures.push_back(std::make_unique<Feature>(name, std::move(value)));
    return *m_oFeatures.back();
  }

 private:
  const std::string m_oName;
  std::vector<std::unique_ptr<Feature>> m_oFeatures;
};

}  // namespace Device
