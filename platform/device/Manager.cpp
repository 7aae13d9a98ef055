/*
 * Keeps the registry entries in memory, loads and saves them as one text line each, and passes
 * stepping calls on to the sensor steps or the input devices. Setting the folder loads nothing:
 * reloadDeviceRegistry() has to follow before the entries reflect its file, and
 * writeRegistryEntry() changes memory only, until saveRegistry() runs. The registry state shares
 * m_oRegistryMutex, while the step counters are atomics.
 */
#include "platform/device/Manager.h"

#include <algorithm>
#include <sstream>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/Mutex.h"

namespace Device {

void Manager::setDeviceRegistryPath(const boost::filesystem::path& folder) {
  MutexLock lock(m_oRegistryMutex);
  m_oRegistryPath = folder;
}

boost::filesystem::path Manager::deviceRegistryPath() const {
  MutexLock lock(m_oRegistryMutex);
  return m_oRegistryPath;
}

void Manager::setTeachPlusPlayMode(bool on) {
  MutexLock lock(m_oRegistryMutex);
  m_bTeachPlusPlay = on;
}

bool Manager::teachPlusPlayMode() const {
  MutexLock lock(m_oRegistryMutex);
  return m_bTeachPlusPlay;
}

bool Manager::reloadDeviceRegistry() {
  MutexLock lock(m_oRegistryMutex);
  const boost::filesystem::path file = m_oRegistryPath / kRegistryFile;
  if (!FileSystem::exists(file)) {
    m_oEntries.clear();
    // Released before the signal so that a slot can call registry methods, such as
    // registryEntries(), which take this mutex.
    lock.unlock();
    m_oRegistryReloaded();
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!FileSystem::readFile(file, bytes)) return false;
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  // Lines are collected apart from m_oEntries, so a bad third line after two good ones discards
  // both and leaves the old entries; no signal is raised then.
  std::vector<RegistryEntry> entries;
  std::string line;
  while (std::getline(text, line)) {
    if (line.empty()) continue;
    RegistryEntry entry;
    if (!entry.fromLine(line)) {
      debugPrintf("Error: device registry (%s) holds a line that is no entry", file.c_str());
      return false;
    }
    entries.push_back(entry);
  }
  m_oEntries = std::move(entries);
  lock.unlock();
  m_oRegistryReloaded();
  return true;
}

void Manager::writeRegistryEntry(const RegistryEntry& entry) {
  MutexLock lock(m_oRegistryMutex);
  auto same = std::find_if(m_oEntries.begin(), m_oEntries.end(),
                           [&](const RegistryEntry& e) { return e.text1 == entry.text1; });
  if (same != m_oEntries.end()) {
    *same = entry;
  } else {
    m_oEntries.push_back(entry);
  }
}

bool Manager::saveRegistry() {
  MutexLock lock(m_oRegistryMutex);
  // Without a folder the joined path would be the bare file name, relative to the working
  // directory.
  if (m_oRegistryPath.empty()) return false;
  std::string text;
  for (const RegistryEntry& entry : m_oEntries) text += entry.toLine() + "\n";
  return FileSystem::writeFile(m_oRegistryPath / kRegistryFile, text);
}

std::vector<RegistryEntry> Manager::registryEntries() const {
  MutexLock lock(m_oRegistryMutex);
  return m_oEntries;
}

int Manager::stepDevices() { return m_oSteps.step(); }

int Manager::stepDevicesFastMode() {
  m_u64FastSteps.fetch_add(1);
  // The results are ignored, so the step reports new data even when no device received a sample.
  for (const std::shared_ptr<InputDevice>& device : m_poInputs->all()) device->deliverSelected();
  return StepCodes::kNewData;
}

void Manager::resetDevicesData() {
  m_oSteps.dropFrame();
  m_u64DataResets.fetch_add(1);
}

bool Manager::getArticleSerialNumber(std::string& article, std::string& serial) {
  return m_oSteps.articleSerialNumber(article, serial);
}

}  // namespace Device
