/*
 * Polls a condition at a fixed period until it holds or a time limit is reached, on a replaceable
 * clock.
 */
#include "plugin/FrameWait.h"

#include <thread>

namespace Device {

namespace {

class SteadyWaitClock : public WaitClock {
public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

}  // namespace

WaitClock& steadyWaitClock() {
  static SteadyWaitClock clock;
  return clock;
}

bool waitForFrame(WaitClock& clock, std::chrono::nanoseconds limit, const std::function<bool()>& ready) {
  const WaitClock::TimePoint deadline = clock.now() + limit;
  WaitClock::TimePoint next = clock.now();
  for (;;) {
    if (ready()) return true;
    if (next >= deadline) return false;
    // Advances from the schedule, not from the current time, so a slow check does not shift the
    // later polls.
    next += kFramePollPeriod;
    clock.sleepUntil(next);
  }
}

}  // namespace Device
