#pragma once
// The semaphore that guards the data tree, as a capability the thread-safety
// analysis knows: wait() takes the tree, post() gives it back. It stays a
// cSemaphore, so outside libraries that reach g_RunMutex by name see the same.

#include <atomic>
#include <cstdint>

#include "runtime/Semaphore.h"
#include "utils/ThreadAnnotations.h"

class CAPABILITY("data tree") cTreeSemaphore : public cSemaphore {
 public:
  using cSemaphore::cSemaphore;

  void wait() ACQUIRE() {
    Waiting waiting(m_waiting);
    cSemaphore::wait();
  }
  bool waitFor(int64_t milliseconds) TRY_ACQUIRE(true) {
    Waiting waiting(m_waiting);
    return cSemaphore::waitFor(milliseconds);
  }
  void post() RELEASE() { cSemaphore::post(); }
  // The first unit, which nobody took: the tree becomes free for every thread.
  void vOpen() { cSemaphore::post(); }
  // Whether another thread waits for the tree now: its holder may put off work
  // that can wait, so that a request is not held up behind it.
  bool bWanted() const { return m_waiting.load() > 0; }

 private:
  struct Waiting {
    explicit Waiting(std::atomic<uint32_t>& n) : count(n) { count.fetch_add(1); }
    ~Waiting() { count.fetch_sub(1); }
    std::atomic<uint32_t>& count;
  };
  std::atomic<uint32_t> m_waiting{0};  // atomic: threads inside wait() or waitFor()
};
