#pragma once
// The device manager's devices and the lock that guards them: readers (the
// status report) hold it shared, changes hold it exclusively. The stand-in starts
// with one device, the digital IO device over the process's scripted sensor.

#include <memory>
#include <vector>

#include "platform/device/Container.h"
#include "utils/SharedMutex.h"

namespace Device {

class DeviceSet {
 public:
  // One device over the sensor named by ScriptedSensor::kScriptVariable.
  DeviceSet();

  SharedMutex& mutex() const RETURN_CAPABILITY(m_oMutex) { return m_oMutex; }
  const std::vector<std::shared_ptr<Container>>& containers() const REQUIRES_SHARED(m_oMutex) {
    return m_oContainers;
  }

  // Each takes the lock itself.
  void add(std::shared_ptr<Container> container);
  void clear();
  size_t size() const;

 private:
  mutable SharedMutex m_oMutex;
  std::vector<std::shared_ptr<Container>> m_oContainers GUARDED_BY(m_oMutex);
};

}  // namespace Device
