#pragma once
// The reasons given for ending the process, in the order they were given.

#include <list>
#include <mutex>
#include <string>

class ExitLogs {
 public:
  // Any thread.
  void append(const std::string& reason);
  // All reasons in order; the list is empty afterwards.
  std::list<std::string> take();

 private:
  std::mutex mutex_;
  std::list<std::string> reasons_;  // guarded by mutex_
};
