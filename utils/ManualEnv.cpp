/*
 * Derives both clocks from one elapsed time, m_oElapsed, which only advance() and
 * advanceToNextSleeper() move. A thread in sleepUntil() or waitUntil() keeps its deadline in
 * m_oDeadlines between enter() and leave(). m_oMoved signals both a new deadline and a moved
 * clock, so sleepers and the tests that wait for them share one condition variable.
 */
#include "utils/ManualEnv.h"

#include <algorithm>

namespace {

// A waiter on another condition variable cannot be woken by advance(), so it
// looks at the clock again after this much real time.
constexpr std::chrono::milliseconds kRecheck{1};

const Env::SteadyTime kSteadyStart = Env::SteadyTime(std::chrono::hours(1000));
const Env::SystemTime kSystemStart = Env::SystemTime(std::chrono::seconds(1767225600));  // 2026-01-01

}  // namespace

ManualEnv::ManualEnv(EnvRoots roots) : m_oFiles(std::move(roots)) {}

Env::SystemTime ManualEnv::now() {
  MutexLock lock(m_oMutex);
  return kSystemStart + std::chrono::duration_cast<SystemTime::duration>(m_oElapsed);
}

Env::SteadyTime ManualEnv::steadyNow() {
  MutexLock lock(m_oMutex);
  return kSteadyStart + m_oElapsed;
}

void ManualEnv::enter(SteadyTime deadline) {
  {
    MutexLock lock(m_oMutex);
    m_oDeadlines.insert(deadline);
  }
  m_oMoved.notifyAll();
}

void ManualEnv::leave(SteadyTime deadline) {
  MutexLock lock(m_oMutex);
  // Erased by iterator: erasing by value would drop every equal deadline, those of other waiting
  // threads included.
  m_oDeadlines.erase(m_oDeadlines.find(deadline));
}

void ManualEnv::sleepUntil(SteadyTime deadline) {
  enter(deadline);
  {
    MutexLock lock(m_oMutex);
    m_oMoved.wait(m_oMutex, [&]() REQUIRES(m_oMutex) { return kSteadyStart + m_oElapsed >= deadline; });
  }
  leave(deadline);
}

// Tests ready at least once, even when the deadline has already passed; after that, the clock is
// looked at again each time waitFor() times out.
bool ManualEnv::waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline, const std::function<bool()>& ready) {
  enter(deadline);
  bool done = ready();
  while (!done && steadyNow() < deadline) done = cv.waitFor(mutex, kRecheck, ready);
  leave(deadline);
  return done;
}

std::chrono::milliseconds ManualEnv::pollTimeout(SteadyTime deadline) {
  return steadyNow() >= deadline ? std::chrono::milliseconds(0) : kRecheck;
}

void ManualEnv::advance(std::chrono::steady_clock::duration d) {
  {
    MutexLock lock(m_oMutex);
    m_oElapsed += d;
  }
  m_oMoved.notifyAll();
}

bool ManualEnv::advanceToNextSleeper(std::chrono::milliseconds limit) {
  {
    MutexLock lock(m_oMutex);
    if (!m_oMoved.waitFor(m_oMutex, limit, [&]() REQUIRES(m_oMutex) { return sleepersLocked() > 0; }))
      return false;
    const SteadyTime now = kSteadyStart + m_oElapsed;
    // Deadlines already reached stay listed until their threads leave, so upper_bound skips them;
    // the wait above made sure a later one exists. With the clock at +5 ms and deadlines at +5 and
    // +20 ms, it moves by 15 ms.
    m_oElapsed += *m_oDeadlines.upper_bound(now) - now;
  }
  m_oMoved.notifyAll();
  return true;
}

int ManualEnv::sleepersLocked() const {
  const SteadyTime now = kSteadyStart + m_oElapsed;
  return static_cast<int>(std::count_if(m_oDeadlines.begin(), m_oDeadlines.end(),
                                        [&](SteadyTime deadline) { return deadline > now; }));
}

int ManualEnv::sleepers() const {
  MutexLock lock(m_oMutex);
  return sleepersLocked();
}

bool ManualEnv::awaitSleepers(int count, std::chrono::milliseconds limit) const {
  MutexLock lock(m_oMutex);
  return m_oMoved.waitFor(m_oMutex, limit, [&]() REQUIRES(m_oMutex) { return sleepersLocked() >= count; });
}
