#pragma once
// The semaphore that guards the data tree, as a capability the thread-safety
// analysis knows: wait() takes the tree, post() gives it back. It stays a
// cSemaphore, so outside libraries that reach g_RunMutex by name see the same.

#include <cstdint>

#include "runtime/Semaphore.h"
#include "utils/ThreadAnnotations.h"

class CAPABILITY("data tree") cTreeSemaphore : public cSemaphore {
 public:
  using cSemaphore::cSemaphore;

  void wait() ACQUIRE() { cSemaphore::wait(); }
  bool waitFor(int64_t milliseconds) TRY_ACQUIRE(true) {
    return cSemaphore::waitFor(milliseconds);
  }
  void post() RELEASE() { cSemaphore::post(); }
  // The first unit, which nobody took: the tree becomes free for every thread.
  void vOpen() { cSemaphore::post(); }
};
