#pragma once
// Writes the process-wide environment to its file after a change. The caller holds
// EnvLockGuard on g_oEnvEntry, which serialises the writes.

#include <string>

#include "environment/Environment.h"
#include "environment/SingleEnv.h"
#include "utils/Mutex.h"

class cPersistentEnvironment {
 public:
  static cPersistentEnvironment& Instance();

  // Named by the start-up (flash.xml of the device folder). Until then nothing is
  // written: a change before the start-up knows the file has nowhere to go.
  void setEnvironmentFile(const std::string& path);
  std::string environmentFile() const;
  // "Configuration.xml" of the config folder, named with the environment file.
  void setConfigurationFile(const std::string& path);

  // Saves every persistent variable to the environment file; true when written.
  bool syncEnvironment() const REQUIRES(g_oEnvEntry.mutex);
  // After one variable changed: the same whole-file save.
  bool syncSingleEntry(const std::string& key) const REQUIRES(g_oEnvEntry.mutex);
  bool syncSingleEntry(cSingleEnv& variable) const REQUIRES(g_oEnvEntry.mutex);
  // The CONFIG variables to "Configuration.xml" in the config folder.
  bool saveConfiguration() const REQUIRES(g_oEnvEntry.mutex);

 private:
  cPersistentEnvironment() = default;

  mutable Mutex mutex_ ACQUIRED_AFTER(g_oEnvEntry.mutex);
  std::string file_ GUARDED_BY(mutex_);
  std::string configuration_ GUARDED_BY(mutex_);
};
