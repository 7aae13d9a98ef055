/*
 * Collects exit reasons under a mutex; take() swaps the list out, so each entry is handed out
 * once.
 */
#include "runtime/ExitLogs.h"
#include "utils/Mutex.h"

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
