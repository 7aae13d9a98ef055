#pragma once
// The device manager's input devices and who uses them. A tree node takes a
// device by its identifier and holds it through a DeviceUse; the device goes
// when its last user lets go, unless it was marked for keeping: a project
// change marks the devices before the old tree goes, and deletes those the new
// tree did not take up once it is built. Safe for any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/InputDevice.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

namespace Device {

class InputDevices;

// One node's use of a device; letting go of it releases the device. Outlives
// the manager safely.
class DeviceUse {
 public:
  DeviceUse(std::weak_ptr<InputDevices> devices, std::shared_ptr<InputDevice> device)
      : m_oDevices(std::move(devices)), m_poDevice(std::move(device)) {}
  DeviceUse(const DeviceUse&) = delete;
  DeviceUse& operator=(const DeviceUse&) = delete;
  ~DeviceUse();

  InputDevice& device() const { return *m_poDevice; }

 private:
  std::weak_ptr<InputDevices> m_oDevices;
  std::shared_ptr<InputDevice> m_poDevice;
};

class InputDevices : public std::enable_shared_from_this<InputDevices> {
 public:
  // The device of that identifier, made when missing and `create` is set; null
  // otherwise (or for an empty identifier).
  std::unique_ptr<DeviceUse> use(const std::string& identifier, bool create);
  void markFreeDevicesForKeeping();
  void deleteFreeDevices();
  std::shared_ptr<InputDevice> find(const std::string& identifier) const;
  std::vector<std::string> identifiers() const;
  // Every device, for a step.
  std::vector<std::shared_ptr<InputDevice>> all() const;

 private:
  friend class DeviceUse;
  struct Entry {
    std::shared_ptr<InputDevice> device;
    int users = 0;
    bool keep = false;
  };
  void release(const InputDevice& device);

  // Innermost: taken with the tree held (a node takes and lets go of its device).
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  std::vector<Entry> m_oEntries GUARDED_BY(m_oMutex);
};

}  // namespace Device
