/*
 * Reads which project to open at start and records the last loaded one, both in the shared
 * environment under its lock. A changed entry is set in memory first and then synced on its own.
 */
#include "commands/StartupProject.h"

#include <boost/algorithm/string/predicate.hpp>

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/PersistentEnvironment.h"
#include "project/Q_P_Project.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

void vGetStartupProjectName(std::string& policy, std::string& name) {
  EnvLockGuard lock(g_oEnvEntry);
  policy = g_oEnvEntry.getValueByName("Boot_Project_Policy");
  const char* key = nullptr;
  if (policy == "Start Project") {
    key = "Boot_Project";
  } else if (policy == "Last Loaded Project") {
    key = "Last_Loaded_Project";
  } else {
    debugPrintf("Error: unhandled case in vGetStartupProjectName (%s)", policy.c_str());
    return;
  }
  cSingleEnv* entry = g_oEnvEntry.getObjectByName(key);
  // A missing entry leaves name as the caller passed it, just as an unknown policy does.
  if (entry == nullptr) return;
  name = g_oEnvEntry.getValueByName(key);
  // The comparison respects case: "old.j_p" becomes "None", "old.J_P" stays. Storing the
  // replacement means the next start no longer meets the old name.
  if (boost::ends_with(name, ".j_p")) {
    name = "None";
    g_oEnvEntry.setValue(key, name);
    cPersistentEnvironment::Instance().syncSingleEntry(key);
  }
}

void vRememberLoadedProject(const std::string& name) {
  if (isTemplateProject(name) || isTemporaryProject(name)) {
    debugPrintf("~~Skipped setting Last_Loaded_Project");
    return;
  }
  EnvLockGuard lock(g_oEnvEntry);
  if (g_oEnvEntry.getValueByName("Last_Loaded_Project") != name) {
    g_oEnvEntry.setValue("Last_Loaded_Project", name);
    cPersistentEnvironment::Instance().syncSingleEntry("Last_Loaded_Project");
  }
  debugPrintf("~~Set Last_Loaded_Project to %s ", name.c_str());
}

bool bIsStartupProjectName(const std::string& name) {
  return FileSystem::isPlainFileName(name) && Q_P_Project::hasValidProjectExtension(name);
}
