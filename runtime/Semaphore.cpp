#include "runtime/Semaphore.h"

#include "runtime/GlobalSemaphores.h"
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

// The process's semaphores in one translation unit, so they are built in this order
// and destroyed in reverse.
extern "C" {
cTreeSemaphore g_RunMutex(0);
cSemaphore g_tskMessageReady(0);
cSemaphore g_tskMainReady(0);
cSemaphore g_tskDeviceReady(0);
}
