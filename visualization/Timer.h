#pragma once
// The least of the timing library the visualization uses: a process-time timer
// and the benchmark text of DEBUG_INFO. Unit code 3 is microseconds.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "visualization/MsClock.h"

class Timer {
 public:
  static constexpr int kUnitMicroseconds = 3;
  Timer() { vProcessTimeStart(); }
  // getMs() reads `clock` instead of the steady clock (nullptr: the steady clock).
  explicit Timer(std::shared_ptr<const MsClock> clock) : m_poClock(std::move(clock)) {
    vProcessTimeStart();
  }
  void vProcessTimeStart() {
    m_oStart = Clock::now();
    m_oStop = m_oStart;
    m_bRunning = true;
    m_u64StartMs = m_poClock ? m_poClock->nowMs() : 0;
  }
  void vProcessTimeStop() {
    m_oStop = Clock::now();
    m_bRunning = false;
  }
  // Milliseconds since the start, wrapping at 2^32 as the library's counter does.
  uint32_t getMs() const {
    if (m_poClock) return static_cast<uint32_t>(m_poClock->nowMs() - m_u64StartMs);
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_oStart).count());
  }
  // Start to stop (or to now while running): microseconds for unit 3, else ms.
  uint32_t getProcessTime(int unit) const {
    const auto d = (m_bRunning ? Clock::now() : m_oStop) - m_oStart;
    if (unit == kUnitMicroseconds) {
      return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    }
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point m_oStart;
  Clock::time_point m_oStop;
  bool m_bRunning = false;
  std::shared_ptr<const MsClock> m_poClock;
  uint64_t m_u64StartMs = 0;
};

class Benchmark {
 public:
  // The stand-in has no stopwatches: labels are not kept and none ever runs.
  void init(unsigned) {}
  void setLabel(unsigned, const std::string&) {}
  void assertAllStopped() const {}
  std::string getResults() const { return "no benchmark slots"; }
};

extern Benchmark bench;
