/*
 * Answers time and waiting from the system clocks and the thread library, and holds the instance
 * shared by the whole process. Deadlines are points on the steady clock, so setting the wall clock
 * does not move a wait.
 */
#include "utils/RealEnv.h"

#include <thread>

Env::SystemTime RealEnv::now() { return std::chrono::system_clock::now(); }
Env::SteadyTime RealEnv::steadyNow() { return std::chrono::steady_clock::now(); }
void RealEnv::sleepUntil(SteadyTime deadline) { std::this_thread::sleep_until(deadline); }

bool RealEnv::waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline,
                        const std::function<bool()>& ready) {
  const auto left = deadline - std::chrono::steady_clock::now();
  // A deadline already reached does not block: the condition is asked once and its answer
  // returned.
  if (left <= std::chrono::steady_clock::duration::zero()) return ready();
  return cv.waitFor(mutex, left, ready);
}

std::chrono::milliseconds RealEnv::pollTimeout(SteadyTime deadline) {
  // Never negative, and rounded up so that the wait does not end just before it.
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::milliseconds(0);
  // The cast truncates, so 2.4 ms left gives 3 ms, and exactly 2 ms gives 3 as well.
  return std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
}

RealEnv& RealEnv::process() {
  // Made on first use; the language makes concurrent first calls wait for it.
  static RealEnv env;
  return env;
}

Env& Env::real() { return RealEnv::process(); }
