/*
 * Seeds the device list with one container over a shared scripted sensor, then changes and counts
 * it under the set's own lock; the constructor needs no lock because no other thread can reach the
 * object yet.
 */
#include "platform/device/DeviceSet.h"

#include "platform/device/DigitalIoDevice.h"

namespace Device {

DeviceSet::DeviceSet() {
  auto sensor = std::make_shared<ScriptedSensor>(ScriptedSensor::scriptPathFromEnvironment());
  m_oContainers.push_back(
      std::make_shared<Container>("sensor", std::make_shared<DigitalIoDevice>(sensor)));
}

void DeviceSet::add(std::shared_ptr<Container> container) {
  WriterMutexLock lock(m_oMutex);
  m_oContainers.push_back(std::move(container));
}

void DeviceSet::clear() {
  WriterMutexLock lock(m_oMutex);
  m_oContainers.clear();
}

size_t DeviceSet::size() const {
  ReaderMutexLock lock(m_oMutex);
  return m_oContainers.size();
}

}  // namespace Device
