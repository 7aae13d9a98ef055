#pragma once
// A source of monotonic milliseconds for `Timer` and the evaluation half's put-off.
// The program reads the steady clock; tests drive a clock by hand so that time
// rules are checked without sleeping.

#include <chrono>
#include <cstdint>

class MsClock {
 public:
  virtual ~MsClock() = default;
  // Milliseconds since an arbitrary fixed point; never goes back.
  virtual uint64_t nowMs() const = 0;
};

// The program's clock, made by the start-up and handed to both visualization halves.
class SteadyMsClock final : public MsClock {
 public:
  uint64_t nowMs() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};
