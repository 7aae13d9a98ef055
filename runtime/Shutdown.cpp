/*
 * Joins the workers before taking the exit reasons, so one added while stopping is printed too.
 */
#include "runtime/Shutdown.h"

#include <cstdlib>

#include "runtime/ProcessClose.h"
#include "runtime/ThreadManager.h"
#include "utils/Debug.h"

void rebootDevice() {
  if (std::system("/sbin/reboot") != 0) debugPrintf("Reboot command failed.");
}

void shutdownProcess(ThreadManager& threads, const std::function<void()>& reboot) {
  threads.stopAll();
  for (const std::string& reason : g_oExitLogs.take()) debugPrintf("Exit reason: (%s)", reason.c_str());
  debugPrintf("Exited.");
  // Read last: a worker may still ask for the reboot while it stops.
  if (bDoReboot.load()) reboot();
}
