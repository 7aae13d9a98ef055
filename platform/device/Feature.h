#pragma once
// A named device setting: its value property, which the device library's
// observers tie to the device, and its own settings such as "RwHint".

#include <string>

#include "platform/device/DevicePropertiesContainer.h"
#include "platform/device/DevicePropertiesProperty.h"

namespace Device {

class Feature : public jutils::TContainer<Property*> {
 public:
  Feature(std::string name, boost::any value) : m_oName(name), m_oValue(name, std::move(value)) {}
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
  // The settings belong to the feature.
  ~Feature() override {
    for (Property* setting : m_oItems) delete setting;
  }

  const std::string& name() const { return m_oName; }
  Property& valueProperty() { return m_oValue; }

  // The int setting `name`, or `fallback` when it is missing or holds no int.
  int intSetting(const std::string& name, int fallback) const {
    for (const Property* setting : m_oItems) {
      if (setting->getName() != name) continue;
      const int* value = setting->value<int>();
      return value != nullptr ? *value : fallback;
    }
    return fallback;
  }

 private:
  const std::string m_oName;
  Property m_oValue;
};

}  // namespace Device
