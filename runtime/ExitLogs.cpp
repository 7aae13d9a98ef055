#include "runtime/ExitLogs.h"

void ExitLogs::append(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  reasons_.push_back(reason);
}

std::list<std::string> ExitLogs::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::list<std::string> taken;
  taken.swap(reasons_);
  return taken;
}
