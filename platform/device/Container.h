#pragma once
// One entry of the device manager's devices: a connected device and its identifier.

#include <memory>
#include <string>

#include "platform/device/RawDevice.h"

namespace Device {

class Container {
 public:
  Container(std::string identifier, std::shared_ptr<RawDevice> device)
      : m_oIdentifier(std::move(identifier)), m_poDevice(std::move(device)) {}

  const std::string& identifier() const { return m_oIdentifier; }
  RawDevice* getRawDevice() const { return m_poDevice.get(); }

 private:
  const std::string m_oIdentifier;
  const std::shared_ptr<RawDevice> m_poDevice;
};

}  // namespace Device
