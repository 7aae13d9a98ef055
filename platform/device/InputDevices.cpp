/*
 * Counts the users of each input device and drops a device when its count reaches zero, unless it
 * is being kept. use() raises the count and returns a DeviceUse, whose destructor lowers it again
 * through release(). During a project change, a device whose count falls from 1 to 0 stays because
 * keep is set; if the new tree takes it up, the count is 1 again and deleteFreeDevices() spares
 * it.
 */
#include "platform/device/InputDevices.h"

#include <algorithm>

namespace Device {

DeviceUse::~DeviceUse() {
  if (std::shared_ptr<InputDevices> devices = m_oDevices.lock()) devices->release(*m_poDevice);
}

std::unique_ptr<DeviceUse> InputDevices::use(const std::string& identifier, bool create) {
  if (identifier.empty()) return nullptr;
  MutexLock lock(m_oMutex);
  auto entry = std::find_if(m_oEntries.begin(), m_oEntries.end(),
                            [&](const Entry& e) { return e.device->identifier() == identifier; });
  if (entry == m_oEntries.end()) {
    if (!create) return nullptr;
    m_oEntries.push_back(Entry{std::make_shared<InputDevice>(identifier), 0, false});
    // push_back may have moved the storage, so the iterator is taken anew.
    entry = m_oEntries.end() - 1;
  }
  ++entry->users;
  // weak_from_this() works only while a shared_ptr owns this object; otherwise the DeviceUse could
  // not release its device.
  return std::make_unique<DeviceUse>(weak_from_this(), entry->device);
}

void InputDevices::release(const InputDevice& device) {
  MutexLock lock(m_oMutex);
  auto entry = std::find_if(m_oEntries.begin(), m_oEntries.end(),
                            [&](const Entry& e) { return e.device.get() == &device; });
  if (entry == m_oEntries.end()) return;
  if (--entry->users <= 0 && !entry->keep) m_oEntries.erase(entry);
}

void InputDevices::markFreeDevicesForKeeping() {
  MutexLock lock(m_oMutex);
  for (Entry& entry : m_oEntries) entry.keep = true;
}

void InputDevices::deleteFreeDevices() {
  MutexLock lock(m_oMutex);
  m_oEntries.erase(std::remove_if(m_oEntries.begin(), m_oEntries.end(),
                                  [](const Entry& e) { return e.users <= 0; }),
                   m_oEntries.end());
  for (Entry& entry : m_oEntries) entry.keep = false;
}

std::shared_ptr<InputDevice> InputDevices::find(const std::string& identifier) const {
  MutexLock lock(m_oMutex);
  for (const Entry& entry : m_oEntries) {
    if (entry.device->identifier() == identifier) return entry.device;
  }
  return nullptr;
}

std::vector<std::string> InputDevices::identifiers() const {
  MutexLock lock(m_oMutex);
  std::vector<std::string> out;
  for (const Entry& entry : m_oEntries) out.push_back(entry.device->identifier());
  return out;
}

// The copied pointers let a caller work on the devices without this lock and keep them alive if
// their entries are erased meanwhile.
std::vector<std::shared_ptr<InputDevice>> InputDevices::all() const {
  MutexLock lock(m_oMutex);
  std::vector<std::shared_ptr<InputDevice>> out;
  for (const Entry& entry : m_oEntries) out.push_back(entry.device);
  return out;
}

}  // namespace Device
