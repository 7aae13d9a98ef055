#pragma once
// The least of the timing library the visualization uses: a process-time timer
// and the benchmark text of DEBUG_INFO. Unit code 3 is microseconds.

#include <chrono>
#include <cstdint>
#include <string>

class Timer {
 public:
  static constexpr int kUnitMicroseconds = 3;
  Timer() { vProcessTimeStart(); }
  void vProcessTimeStart() {
    m_oStart = Clock::now();
    m_oStop = m_oStart;
    m_bRunning = true;
  }
  void vProcessTimeStop() {
    m_oStop = Clock::now();
    m_bRunning = false;
  }
  // Milliseconds since the start.
  uint32_t getMs() const {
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
};

class Benchmark {
 public:
  std::string getResults() const { return "no benchmark slots"; }
};

extern Benchmark bench;
