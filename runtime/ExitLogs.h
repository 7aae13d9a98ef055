#pragma once
// The reasons given for ending the process, in the order they were given.

#include <list>
#include <mutex>
#include <string>
#include "utils/Mutex.h"

class ExitLogs {
 public:
  // Any thread.
  void append(const std::string& reason);
  // All reasons in order; the list is empty afterwards.
  std::list<std::string> take();

 private:
  Mutex mutex_;
  std::list<std::string> reasons_ GUARDED_BY(mutex_);
};
