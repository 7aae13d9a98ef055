#pragma once
// The ends of the data tree's evaluation runs, counted, for a reader that waits
// for a run instead of looking at the tree again and again. A run's end is
// counted while its runner still holds the tree, so a count read under the tree
// lock is passed by the next run. Safe for any thread.

#include <chrono>
#include <cstdint>

#include "runtime/GlobalSemaphores.h"
#include "utils/Env.h"
#include "utils/Mutex.h"

class RunEnds {
 public:
  RunEnds() = default;
  RunEnds(const RunEnds&) = delete;
  RunEnds& operator=(const RunEnds&) = delete;

  uint64_t u64Count() const;
  // After each run of the tree, with the tree still held.
  void vCount();
  // Until the count passes `seen` or `deadline` comes; true when it passed.
  bool bWaitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline, Env& env);

 private:
  // Counted with the tree held; a waiting read waits with the tree given back.
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  CondVar m_oPassed;
  uint64_t m_u64Count GUARDED_BY(m_oMutex) = 0;
};

extern RunEnds g_oRunEnds;
