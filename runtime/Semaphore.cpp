#include "runtime/Semaphore.h"

using SemaphoreLock = BasicMutexLock<BasicMutex<boost::mutex>>;

cSemaphore::cSemaphore(int initial) : count_(initial) {}

cSemaphore::~cSemaphore() = default;

void cSemaphore::wait() {
  SemaphoreLock lock(mutex_);
  while (count_ <= 0) condition_.wait(mutex_);
  --count_;
}

bool cSemaphore::waitFor(int64_t milliseconds) {
  SemaphoreLock lock(mutex_);
  if (!condition_.wait_for(mutex_, boost::chrono::milliseconds(milliseconds),
                           [this]() REQUIRES(mutex_) { return count_ > 0; })) {
    return false;
  }
  --count_;
  return true;
}

void cSemaphore::post() {
  {
    SemaphoreLock lock(mutex_);
    ++count_;
  }
  condition_.notify_one();
}
