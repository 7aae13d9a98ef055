/*
 * Remembers where the environment and its configuration part are stored and writes them there on
 * request. The paths have their own mutex, while the environment itself relies on the lock the
 * caller holds. Saving a single entry ends in the same whole-file save, so the key or variable
 * passed in has no influence.
 */
#include "environment/PersistentEnvironment.h"

#include "environment/Environment.h"
#include "utils/Debug.h"

cPersistentEnvironment& cPersistentEnvironment::Instance() {
  static cPersistentEnvironment instance;
  return instance;
}

void cPersistentEnvironment::setEnvironmentFile(const std::string& path) {
  MutexLock lock(mutex_);
  file_ = path;
}

void cPersistentEnvironment::setConfigurationFile(const std::string& path) {
  MutexLock lock(mutex_);
  configuration_ = path;
}

std::string cPersistentEnvironment::environmentFile() const {
  MutexLock lock(mutex_);
  return file_;
}

bool cPersistentEnvironment::syncEnvironment() const {
  // Takes a copy through the locking getter, so mutex_ is already free again during the file
  // write.
  const std::string file = environmentFile();
  if (file.empty()) {
    debugPrintf("Error: Environment not saved, its file is not known yet");
    return false;
  }
  return g_oEnvEntry.saveEnvToXml(file, E_ENV_SAVE_ALL);
}

bool cPersistentEnvironment::syncSingleEntry(const std::string& /*key*/) const {
  return syncEnvironment();
}

bool cPersistentEnvironment::syncSingleEntry(cSingleEnv& /*variable*/) const {
  return syncEnvironment();
}

bool cPersistentEnvironment::saveConfiguration() const {
  // Filled inside the inner block so that the lock ends before the save starts.
  std::string path;
  {
    MutexLock lock(mutex_);
    if (file_.empty()) return false;
    path = configuration_;
  }
  return g_oEnvEntry.saveEnvToXml(path, E_ENV_SAVE_CONFIG);
}
