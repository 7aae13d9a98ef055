#include "runtime/Semaphore.h"

#include "runtime/GlobalSemaphores.h"

cSemaphore::cSemaphore(int initial) : count_(initial) {}

cSemaphore::~cSemaphore() = default;

void cSemaphore::wait() {
  boost::unique_lock<boost::mutex> lock(mutex_);
  while (count_ <= 0) condition_.wait(lock);
  --count_;
}

bool cSemaphore::waitFor(int64_t milliseconds) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  if (!condition_.wait_for(lock, boost::chrono::milliseconds(milliseconds),
                           [this] { return count_ > 0; })) {
    return false;
  }
  --count_;
  return true;
}

void cSemaphore::post() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    ++count_;
  }
  condition_.notify_one();
}

// The process's semaphores in one translation unit, so they are built in this order
// and destroyed in reverse.
extern "C" {
cSemaphore g_RunMutex(0);
cSemaphore g_tskMessageReady(0);
cSemaphore g_tskMainReady(0);
cSemaphore g_tskDeviceReady(0);
}
