#pragma once
// Writes the process-wide environment to its file after a change. The caller holds
// EnvLockGuard on g_oEnvEntry, which serialises the writes.

#include <mutex>
#include <string>

#include "environment/SingleEnv.h"

class cPersistentEnvironment {
 public:
  static cPersistentEnvironment& Instance();

  // Named by the start-up (flash.xml of the device folder). Until then nothing is
  // written: a change before the start-up knows the file has nowhere to go.
  void setEnvironmentFile(const std::string& path);
  std::string environmentFile() const;

  // Saves every persistent variable to the environment file; true when written.
  bool syncEnvironment() const;
  // After one variable changed: the same whole-file save.
  bool syncSingleEntry(const std::string& key) const;
  bool syncSingleEntry(cSingleEnv& variable) const;
  // The CONFIG variables to "Configuration.xml" in the config folder.
  bool saveConfiguration() const;

 private:
  cPersistentEnvironment() = default;

  mutable std::mutex mutex_;
  std::string file_;  // guarded by mutex_
};
