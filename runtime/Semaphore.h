#pragma once
// Counting semaphore. Units posted before anyone waits are kept.

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

#include "utils/Mutex.h"

class cSemaphore {
 public:
  // Throws boost::thread_resource_error when the mutex or condition cannot be made.
  explicit cSemaphore(int initial);
  cSemaphore(const cSemaphore&) = delete;
  cSemaphore& operator=(const cSemaphore&) = delete;
  ~cSemaphore();

  // Takes one unit, blocking (no time-out) while there is none; an
  // interruption point of boost threads.
  void wait();
  // As wait(), but gives up after `milliseconds`: false when no unit came.
  bool waitFor(int64_t milliseconds);
  // Adds one unit and wakes one waiter.
  void post();

 private:
  BasicMutex<boost::mutex> mutex_;
  boost::condition_variable_any condition_;
  int32_t count_ GUARDED_BY(mutex_);
};
