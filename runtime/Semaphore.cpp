#include "runtime/Semaphore.h"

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
