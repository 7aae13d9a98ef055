/*
 * Covers the start-up steps around the environment. prepareStartup fills the arguments and clears
 * the state words, prepareFolders then works on the folders, and printStartupSummary needs both
 * the arguments and a filled g_oEnvEntry.
 */
#include "environment/StartupEnvironment.h"

#include "environment/CommandLine.h"
#include "environment/EnvLockGuard.h"
#include "environment/InitEnvironment.h"
#include "runtime/DeviceState.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

const char* const kApplicationVersion = "2.6.0";

namespace {

const char kStars[] = "*****************************************************";

}  // namespace

void prepareFolders(const FileSystem& files) {
  FileSystem::removeDirectory(files.tmpPath());
  if (!files.createMissingDirs()) {
    // A failure only raises the warning bits; start-up goes on.
    setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD);
    debugPrintf("State: SD card warning (could not create missing dirs)");
  }
}

void printStartupSummary(const OmbrelArguments& arguments) {
  // Held for the whole block, as the name and the article number are read from the shared
  // environment.
  EnvLockGuard guard(g_oEnvEntry);
  debugPrintf("%s", kStars);
  debugPrintf("device folder:\t\t%s", arguments.deviceFolder.c_str());
  debugPrintf("device name  :\t\t%s", g_oEnvEntry.getValueByName("DeviceName").c_str());
  for (const std::string& identifier : arguments.deviceIdentifiers) {
    debugPrintf("deviceIdentifier :\t%s", identifier.c_str());
  }
  debugPrintf("deviceIP :\t\t%s", arguments.ip.c_str());
  debugPrintf("deviceNetmask :\t\t%s", arguments.netmask.c_str());
  debugPrintf("articleNumber :\t\t%s", g_oEnvEntry.getValueByName("ArticleNumber").c_str());
  debugPrintf("%s", kStars);
  debugPrintf("*     Brevant  %s - %s", arguments.platformType.c_str(), arguments.deviceFolder.c_str());
  debugPrintf("%s\n", kStars);
  debugPrintf("Updating Registry Entry For Brevant");
}

void prepareStartup(int argc, char** argv, OmbrelArguments& arguments) {
  // Set before parsing, so the version is already in place when parseParameters runs.
  arguments.productVersion = kApplicationVersion;
  parseParameters(argc, argv, arguments);
  // Has to run before prepareFolders, or it would wipe the SD-card warning set there.
  resetDeviceStates();
}
