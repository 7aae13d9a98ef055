#pragma once
// How a profile read waits for the driver's next frame: polled on a clock the
// caller hands in, the steady clock in the library and a manual one in tests.

#include <chrono>
#include <functional>

namespace Device {

class WaitClock {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepUntil(TimePoint when) = 0;
};

WaitClock& steadyWaitClock();

// What a profile read of the library waits before it gives up.
constexpr std::chrono::seconds kFrameWait{1};
constexpr std::chrono::microseconds kFramePollPeriod{100};

// Asks `ready` at once and then every poll period until it holds or `limit`
// is over; whether it held.
bool waitForFrame(WaitClock& clock, std::chrono::nanoseconds limit, const std::function<bool()>& ready);

}  // namespace Device
