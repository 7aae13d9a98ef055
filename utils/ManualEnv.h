#pragma once
// The surroundings of a test: clocks that stand still until advance() moves
// them (which wakes every sleeper and waiter whose time has come) and folders
// of the test's own choosing. Safe for any thread.

#include <set>

#include "utils/Env.h"

class ManualEnv final : public Env {
 public:
  // Both clocks start at an arbitrary, fixed point.
  explicit ManualEnv(EnvRoots roots = EnvRoots());

  SystemTime now() override;
  SteadyTime steadyNow() override;
  void sleepUntil(SteadyTime deadline) override;
  bool waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline,
                 const std::function<bool()>& ready) override REQUIRES(mutex);
  std::chrono::milliseconds pollTimeout(SteadyTime deadline) override;
  const FileSystem& files() const override { return m_oFiles; }

  void advance(std::chrono::steady_clock::duration d);
  // Once a thread sleeps or waits (real time, bounded by `limit`), moves the
  // clock to the earliest deadline among them; false when none came. A loop
  // over it lets paced threads run as fast as they can.
  bool advanceToNextSleeper(std::chrono::milliseconds limit);
  // Threads inside sleepUntil or waitUntil whose time has not come, for a test
  // that must know a worker has reached its wait before it advances the clock.
  int sleepers() const;
  // Until `count` such threads sleep or wait (real time, bounded by `limit`).
  bool awaitSleepers(int count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

 private:
  const FileSystem m_oFiles;
  mutable Mutex m_oMutex;
  mutable CondVar m_oMoved;
  int sleepersLocked() const REQUIRES(m_oMutex);
  void enter(SteadyTime deadline);
  void leave(SteadyTime deadline);

  std::chrono::steady_clock::duration m_oElapsed GUARDED_BY(m_oMutex){};
  std::multiset<SteadyTime> m_oDeadlines GUARDED_BY(m_oMutex);  // of the sleepers and waiters
};
