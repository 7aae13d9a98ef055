#pragma once
// A clock the test moves by hand, for timers read through `MsClock`.

#include <atomic>
#include <cstdint>

#include "visualization/MsClock.h"

class ManualClock : public MsClock {
 public:
  uint64_t nowMs() const override { return m_u64Now.load(); }
  void advance(uint64_t ms) { m_u64Now += ms; }

 private:
  std::atomic<uint64_t> m_u64Now{5000};
};
