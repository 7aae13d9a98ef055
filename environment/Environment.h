#pragma once
// The device environment: the typed variables by key, the order in which they are
// saved, the format and type name tables and the platform they were built for.
//
// Not thread-safe by itself: every access of a variable, read or write, happens
// while the caller holds EnvLockGuard on the environment. No method locks.

#include <map>
#include <string>
#include <vector>

#include "environment/SingleEnv.h"
#include "runtime/GlobalSemaphores.h"
#include "utils/Mutex.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

enum ENV_SAVE : int32_t {
  E_ENV_SAVE_ALL = 0,
  E_ENV_SAVE_CONFIG = 1,
  E_ENV_SAVE_IDENT = 2,
};

enum ENV_LOAD : int32_t {
  E_ENV_LOAD_ALL = 0,
  E_ENV_LOAD_CONFIG = 1,  // any other type fails the load
  E_ENV_LOAD_IDENT = 2,   // any other type fails the load
};

// What a load does with an element it cannot apply.
enum class EnvLoadRule {
  AllOrNothing,  // the load fails and every value is restored
  KeepValid,     // the element is skipped with a warning, the rest applies
};

class cEnvironment;
extern cEnvironment g_oEnvEntry;

class cEnvironment {
 public:
  using EntryMap = std::map<std::string, cSingleEnv>;

  cEnvironment() = default;
  cEnvironment(const cEnvironment&) = delete;
  cEnvironment& operator=(const cEnvironment&) = delete;

  EntryMap& getEntries() REQUIRES(mutex) { return entries; }
  const EntryMap& getEntries() const REQUIRES(mutex) { return entries; }
  const std::vector<std::string>& getKeyIndex() const REQUIRES(mutex) { return keyIndex; }
  std::vector<std::string>& getFormats() REQUIRES(mutex) { return formats; }
  std::vector<std::string>& getAccessModes() REQUIRES(mutex) { return accessModes; }
  const std::vector<std::string>& getFormats() const REQUIRES(mutex) { return formats; }
  const std::vector<std::string>& getAccessModes() const REQUIRES(mutex) { return accessModes; }
  void setOmbrelType(const std::string& type) REQUIRES(mutex) { ombrelType = type; }
  const std::string& getOmbrelType() const REQUIRES(mutex) { return ombrelType; }

  // Null (with an error line) for an unknown key.
  cSingleEnv* getObjectByName(const std::string& key) REQUIRES(mutex);
  const cSingleEnv* getObjectByName(const std::string& key) const REQUIRES(mutex);
  // The empty text (with an error line) for an unknown key.
  const std::string& getValueByName(const std::string& key) const REQUIRES(mutex);
  bool setValue(const std::string& key, const std::string& value) REQUIRES(mutex);
  bool setVisible(const std::string& key, bool visible) REQUIRES(mutex);
  // Inserts a missing key as "NewEnv"; the key index is not touched.
  cSingleEnv& getEntry(std::string key) REQUIRES(mutex);
  // Stores a copy under its name and always appends the name to the key index.
  bool appendEntry(const cSingleEnv& entry) REQUIRES(mutex);
  // Replaces the variable of an indexed key; otherwise stores it and indexes the
  // key before `position` (-1: at the end).
  void setEntry(std::string key, cSingleEnv entry, int position) REQUIRES(mutex);
  bool resetIndexer() REQUIRES(mutex);
  bool resetEnvMap() REQUIRES(mutex);

  // CONFIG variables with the reset's flag get their defaults; the environment
  // is saved; with `reboot` the process is asked to end. The save writes the
  // process-wide environment, so its lock is needed too (the same one for it).
  void doFactoryReset(bool reboot) REQUIRES(mutex, g_oEnvEntry.mutex);
  void doNetReset(bool reboot) REQUIRES(mutex, g_oEnvEntry.mutex);

  // XML (EnvironmentXml.cpp). The caller owns the returned document.
  tinyxml2::XMLDocument* poSaveEnvToXml(ENV_SAVE selection, bool persistentOnly) const
      REQUIRES(mutex);
  tinyxml2::XMLElement* poSaveSingleEnvToXml(const cSingleEnv& variable,
                                            tinyxml2::XMLElement* environment,
                                            bool maskSecrets = false) const REQUIRES(mutex);
  // Every variable, persistent or not; secrets are masked, since the text leaves
  // the device (command replies, project archives).
  bool saveEnvToXmlString(std::string& out, ENV_SAVE selection) const REQUIRES(mutex);
  // Persistent variables only, written crash-safe.
  bool saveEnvToXml(const std::string& path, ENV_SAVE selection) const REQUIRES(mutex);
  bool loadSingleEnvFromXml(const tinyxml2::XMLElement* element, ENV_LOAD selection)
      REQUIRES(mutex);
  // `skipped`, when given, counts the elements that a KeepValid load left out.
  bool loadEnvFromXml(const tinyxml2::XMLDocument* document, ENV_LOAD selection,
                      EnvLoadRule rule = EnvLoadRule::AllOrNothing,
                      unsigned* skipped = nullptr) REQUIRES(mutex);
  bool loadEnvFromXml(const std::string& path, ENV_LOAD selection,
                      EnvLoadRule rule = EnvLoadRule::AllOrNothing,
                      unsigned* skipped = nullptr) REQUIRES(mutex);

 private:
  void resetWhere(bool cSingleEnv::*flag) REQUIRES(mutex, g_oEnvEntry.mutex);
  tinyxml2::XMLDocument* buildXml(ENV_SAVE selection, bool persistentOnly,
                                  bool maskSecrets) const REQUIRES(mutex);

 public:
  // Taken through EnvLockGuard; named here so that callers can state it.
  RecursiveMutex mutex ACQUIRED_AFTER(g_RunMutex);

 private:
  EntryMap entries GUARDED_BY(mutex);  // held by the caller
  std::vector<std::string> keyIndex GUARDED_BY(mutex);     // save order
  std::vector<std::string> formats GUARDED_BY(mutex);      // by ENV_FORMAT
  std::vector<std::string> accessModes GUARDED_BY(mutex);  // by ENV_TYPE
  std::string ombrelType GUARDED_BY(mutex);
};

// The process-wide environment.
extern cEnvironment g_oEnvEntry;
