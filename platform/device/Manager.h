#pragma once
// The device manager: the device registry (the devices this controller knows,
// kept as a file in the registry folder) and the connected devices.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/signals2/signal.hpp>

#include "platform/device/DeviceSet.h"
#include "platform/device/InputDevices.h"
#include "platform/device/RegistryEntry.h"
#include "platform/device/ScriptedSensor.h"
#include "platform/device/SensorSteps.h"
#include "utils/Env.h"
#include "utils/Mutex.h"

namespace Device {

class Manager {
 public:
  // The registry's file inside the registry folder.
  static constexpr const char* kRegistryFile = "DeviceRegistry.txt";

  // `env` paces the scripted sensor's steps.
  explicit Manager(Env& env)
      : m_oSteps(ScriptedSensor::scriptPathFromEnvironment(), env) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // --- Registry. Safe for any thread.

  void setDeviceRegistryPath(const boost::filesystem::path& folder);
  boost::filesystem::path deviceRegistryPath() const;
  void setTeachPlusPlayMode(bool on);
  bool teachPlusPlayMode() const;
  // Replaces the entries with the registry file's; a missing file is an
  // empty registry. False when the file exists but cannot be read or holds a
  // line that is no entry (the entries are then left as they were).
  bool reloadDeviceRegistry();
  // Adds the entry, or replaces the one with the same identifier (text1).
  void writeRegistryEntry(const RegistryEntry& entry);
  // Writes the entries to the registry file, crash-safe; false on failure.
  bool saveRegistry();
  std::vector<RegistryEntry> registryEntries() const;

  // --- Devices.

  DeviceSet& devices() { return m_oDevices; }
  const DeviceSet& devices() const { return m_oDevices; }

  // --- Stepping, by the run engine's thread.

  // Advances the devices by one sensor period: 1 new data, 2 and 5 connected,
  // 3 and 6 lost, 4 output ready, 7 idle (SensorSteps).
  int stepDevices();
  // Teach-plus playback: one fast step makes every input device with a source
  // hold its selected record's sample; 1 (new data).
  void setTeachPlusFastMode(bool on) { m_bTeachPlusFast.store(on); }
  bool bTeachPlusFastMode() const { return m_bTeachPlusFast.load(); }
  int stepDevicesFastMode();
  uint64_t u64FastSteps() const { return m_u64FastSteps.load(); }

  // --- Input devices, which the tree's input nodes take up. Any thread.

  InputDevices& inputDevices() { return *m_poInputs; }
  // Before a project change: the devices stay while the old tree lets go.
  void markFreeDevicesForKeeping() { m_poInputs->markFreeDevicesForKeeping(); }
  // After it: the devices the new tree did not take up go.
  void deleteFreeDevices() { m_poInputs->deleteFreeDevices(); }
  // The frame shape the sensor delivers (its script's sample line); false when
  // it names none. Any thread.
  bool scriptedSample(SensorScript::Sample& sample) { return m_oSteps.sample(sample); }
  // A software trigger of the sensor (SensorSteps::trigger); false when no
  // sensor is there to take it. Any thread.
  bool triggerDevice() { return m_oSteps.trigger(); }
  // Drops what the devices hold for the project before; a trigger whose frame
  // goes with it waits for the next frame.
  void resetDevicesData();
  uint64_t u64DataResets() const { return m_u64DataResets.load(); }
  // Both numbers once the device reports them.
  bool getArticleSerialNumber(std::string& article, std::string& serial);
  // Raised after each successful reload of the registry, on the reloading thread,
  // which must not hold g_RunMutex.
  boost::signals2::signal<void()>& registryReloaded() { return m_oRegistryReloaded; }

 private:
  mutable Mutex m_oRegistryMutex;
  boost::filesystem::path m_oRegistryPath GUARDED_BY(m_oRegistryMutex);
  bool m_bTeachPlusPlay GUARDED_BY(m_oRegistryMutex) = false;
  std::vector<RegistryEntry> m_oEntries GUARDED_BY(m_oRegistryMutex);

  DeviceSet m_oDevices;  // locks itself

  SensorSteps m_oSteps;  // locks itself
  std::atomic<uint64_t> m_u64DataResets{0};                          // atomic
  std::atomic<bool> m_bTeachPlusFast{false};                         // atomic
  std::atomic<uint64_t> m_u64FastSteps{0};                           // atomic
  std::shared_ptr<InputDevices> m_poInputs = std::make_shared<InputDevices>();  // locks itself
  boost::signals2::signal<void()> m_oRegistryReloaded;                // locks itself
};

}  // namespace Device
