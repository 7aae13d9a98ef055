#pragma once
// A spin for an awaited message that pays for itself. A spin costs its length
// in CPU, which the evaluation needs; a sleep costs a wakeup. So a spin counts
// as paid only when its message came within `worth`: while spins pay they are
// tried every time; after one that did not, the next chances are skipped, twice
// as many after each further one, up to kMostSkipped. A skipped chance only
// looks whether the message is there. Its owner's thread only.

#include <chrono>

class Channel;

class AdaptiveSpin {
 public:
  static constexpr unsigned kMostSkipped = 64;

  AdaptiveSpin(std::chrono::microseconds longest, std::chrono::microseconds worth)
      : m_oLongest(longest), m_oWorth(worth) {}

  // True when a message waits in `channel`, having spun for it or not.
  bool spin(Channel& channel);

 private:
  const std::chrono::microseconds m_oLongest;  // of one spin
  const std::chrono::microseconds m_oWorth;    // a message found later did not pay
  unsigned m_u32Skip = 0;                      // chances left without a spin
  unsigned m_u32Backoff = 0;                   // chances skipped after the next miss
};
