#pragma once
// Settings of a device feature, such as its "RwHint": 0 has the feature's
// observers write the value to the device, 1 read the device's value.

#include <string>

#include "platform/device/DevicePropertiesContainer.h"
#include "platform/device/DevicePropertiesProperty.h"

namespace Device {
namespace Utils {

constexpr int kRwHintWrite = 0;
constexpr int kRwHintRead = 1;

// Sets the first setting named `name` to `value` without notifying, or appends a
// new one; the new property belongs to the container's owner.
template <typename P, typename V>
void setFeatureProp(jutils::TContainer<P>& container, const std::string& name, V value) {
  for (const P& property : container.items()) {
    if (property->getName() == name) {
      property->set(boost::any(value), std::string());
      return;
    }
  }
  container << P(new Property(name, boost::any(value)));
}

template <typename P>
void setRwHint(jutils::TContainer<P>& container, int hint) {
  setFeatureProp(container, "RwHint", hint);
}

}  // namespace Utils
}  // namespace Device
