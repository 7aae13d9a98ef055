/*
 * Hands recorded samples from a playback source to readers: deliverSelected() stores the source's
 * selected frame, and delivered() returns a copy that shares the immutable image or cloud.
 */
#include "platform/device/InputDevice.h"

namespace Device {

void InputDevice::setSource(std::shared_ptr<PlaybackSource> source) {
  MutexLock lock(m_oMutex);
  m_poSource = std::move(source);
}

bool InputDevice::hasSource() const {
  MutexLock lock(m_oMutex);
  return m_poSource != nullptr;
}

bool InputDevice::deliverSelected() {
  std::shared_ptr<PlaybackSource> source;
  {
    MutexLock lock(m_oMutex);
    source = m_poSource;
  }
  if (!source) return false;
  // Read outside the lock: a record file may be large.
  Frame frame = source->selectedSample();
  MutexLock lock(m_oMutex);
  // An empty sample also replaces the last one and counts as a delivery, although the call returns
  // false.
  m_oDelivered = std::move(frame);
  ++m_u64Deliveries;
  return !m_oDelivered.empty();
}

Frame InputDevice::delivered() const {
  MutexLock lock(m_oMutex);
  return m_oDelivered;
}

uint64_t InputDevice::u64Deliveries() const {
  MutexLock lock(m_oMutex);
  return m_u64Deliveries;
}

}  // namespace Device
