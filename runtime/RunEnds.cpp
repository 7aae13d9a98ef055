/*
 * Counts runs under a mutex and wakes every waiter on each.
 */
#include "runtime/RunEnds.h"

RunEnds g_oRunEnds;

uint64_t RunEnds::u64Count() const {
  MutexLock lock(m_oMutex);
  return m_u64Count;
}

void RunEnds::vCount() {
  {
    MutexLock lock(m_oMutex);
    ++m_u64Count;
  }
  // Notified after the unlock, so a woken waiter does not block on a mutex still held.
  m_oPassed.notifyAll();
}

bool RunEnds::bWaitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline, Env& env) {
  MutexLock lock(m_oMutex);
  return env.waitUntil(m_oMutex, m_oPassed, deadline, [&]() REQUIRES(m_oMutex) { return m_u64Count != seen; });
}
