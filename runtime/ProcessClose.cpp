#include "runtime/ProcessClose.h"

std::atomic<uint32_t> g_u32SecondsToClose{0};
std::atomic<bool> bDoReboot{false};
ExitLogs g_oExitLogs;

void ExitLogs::append(const std::string& reason) {
  MutexLock lock(mutex_);
  reasons_.push_back(reason);
}

std::list<std::string> ExitLogs::take() {
  MutexLock lock(mutex_);
  std::list<std::string> taken;
  taken.swap(reasons_);
  return taken;
}

void requestProcessClose(const std::string& reason, bool reboot) {
  // Reason and reboot first: once the countdown runs, main may read them.
  g_oExitLogs.append(reason);
  if (reboot) bDoReboot.store(true);
  g_u32SecondsToClose.store(1);
}
