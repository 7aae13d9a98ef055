#pragma once
// A source of monotonic milliseconds for `Timer`. The program reads the steady
// clock; tests drive a clock by hand so that time rules are checked without sleeping.

#include <cstdint>

class MsClock {
 public:
  virtual ~MsClock() = default;
  // Milliseconds since an arbitrary fixed point; never goes back.
  virtual uint64_t nowMs() const = 0;
};
