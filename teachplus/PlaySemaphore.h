#pragma once
// The play agent's semaphore, one unit at start, as a capability the
// thread-safety analysis knows: wait() takes the playback state, post() gives it
// back. It stays a cSemaphore, so that a test may take it by the unit.

#include <cstdint>

#include "runtime/Semaphore.h"
#include "utils/ThreadAnnotations.h"

class CAPABILITY("play semaphore") PlaySemaphore : public cSemaphore {
 public:
  PlaySemaphore() : cSemaphore(1) {}

  void wait() ACQUIRE() { cSemaphore::wait(); }
  bool waitFor(int64_t milliseconds) TRY_ACQUIRE(true) {
    return cSemaphore::waitFor(milliseconds);
  }
  void post() RELEASE() { cSemaphore::post(); }
  // Tells the analysis what a hold made by a runtime choice knows (PlayHold).
  void assertLocked() const ASSERT_CAPABILITY(this) {}
};
