/*
 * Keeps the variables in a map by key, and beside it a list of keys that sets the order of saving.
 * The two are changed separately: lookups and value changes use the map alone, while buildXml
 * walks the list and skips keys the map lacks. A variable whose key is not indexed can be read and
 * set but is not written.
 */
#include "environment/Environment.h"

#include <boost/algorithm/string/predicate.hpp>

#include "utils/Debug.h"

cEnvironment g_oEnvEntry;

namespace {

const std::string kEmpty;

// A key that is not in the environment may still carry a password.
bool looksSecret(const std::string& key) {
  return boost::icontains(key, "passw");
}

}  // namespace

cSingleEnv* cEnvironment::getObjectByName(const std::string& key) {
  return const_cast<cSingleEnv*>(static_cast<const cEnvironment*>(this)->getObjectByName(key));
}

const cSingleEnv* cEnvironment::getObjectByName(const std::string& key) const {
  auto it = entries.find(key);
  if (it == entries.end()) {
    debugPrintf("Error getting inexistent env variable (%s)", key.c_str());
    return nullptr;
  }
  return &it->second;
}

const std::string& cEnvironment::getValueByName(const std::string& key) const {
  const cSingleEnv* variable = getObjectByName(key);
  // Both the value in the map and the static empty text outlive the call, so a reference can be
  // returned. The caller must keep the lock for as long as it uses it.
  return variable ? variable->value : kEmpty;
}

bool cEnvironment::setValue(const std::string& key, const std::string& value) {
  auto it = entries.find(key);
  if (it == entries.end()) {
    debugPrintf("Error setting inexistent env variable to value (%s)(%s)", key.c_str(),
                looksSecret(key) ? kMaskedSecret : value.c_str());
    return false;
  }
  return it->second.setValue(value);
}

bool cEnvironment::setVisible(const std::string& key, bool visible) {
  auto it = entries.find(key);
  if (it == entries.end()) return false;
  it->second.visible = visible;
  return true;
}

cSingleEnv& cEnvironment::getEntry(std::string key) { return entries[key]; }

bool cEnvironment::appendEntry(const cSingleEnv& entry) {
  entries[entry.name] = entry;
  // There is no check for duplicates: a name appended twice is written twice by buildXml.
  keyIndex.push_back(entry.name);
  return true;
}

void cEnvironment::setEntry(std::string key, cSingleEnv entry, int position) {
  const bool indexed = std::find(keyIndex.begin(), keyIndex.end(), key) != keyIndex.end();
  entries[key] = std::move(entry);
  if (indexed) return;
  // With keys A, B, C, position 1 gives A, key, B, C; a negative position, or 3 and above,
  // appends.
  if (position < 0 || static_cast<size_t>(position) >= keyIndex.size()) {
    keyIndex.push_back(key);
  } else {
    keyIndex.insert(keyIndex.begin() + position, key);
  }
}

bool cEnvironment::resetIndexer() {
  keyIndex.clear();
  return true;
}

bool cEnvironment::resetEnvMap() {
  entries.clear();
  return true;
}
