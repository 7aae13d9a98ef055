#pragma once
// The device manager's devices and the lock that guards them: readers (the
// status report) hold it shared, changes hold it exclusively. The stand-in starts
// with one device, the digital IO device over the process's scripted sensor.

#include <memory>
#include <shared_mutex>
#include <vector>

#include "platform/device/Container.h"

namespace Device {

class DeviceSet {
 public:
  // One device over the sensor named by ScriptedSensor::kScriptVariable.
  DeviceSet();

  std::shared_mutex& mutex() const { return m_oMutex; }
  // Only while holding mutex().
  const std::vector<std::shared_ptr<Container>>& containers() const { return m_oContainers; }

  // Each takes the lock itself.
  void add(std::shared_ptr<Container> container);
  void clear();
  size_t size() const;

 private:
  mutable std::shared_mutex m_oMutex;
  std::vector<std::shared_ptr<Container>> m_oContainers;  // guarded by m_oMutex
};

}  // namespace Device
