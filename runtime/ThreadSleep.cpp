/*
 * Sleeps that keep their full length across signals: usleep() carries on with the remainder,
 * waitForWakeup() measures against a fixed deadline.
 */
#include "runtime/ThreadSleep.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace this_thread {

namespace {

constexpr int64_t kStandardPauseUs = 6000;

}  // namespace

void usleep(int64_t microseconds) {
  if (microseconds <= 0) return;
  // 2500000 us becomes 2 s and 500000 * 1000 ns; nanosleep refuses 1000000000 ns or more.
  timespec left{static_cast<time_t>(microseconds / 1000000),
                static_cast<long>(microseconds % 1000000) * 1000};
  timespec rest{};
  while (nanosleep(&left, &rest) != 0) {
    if (errno != EINTR) return;  // nothing a caller could do about it
    // Starting again with the full time would stretch the sleep with each signal.
    left = rest;
  }
}

void standardThreadSleep() { usleep(kStandardPauseUs); }

void waitForWakeup(int fd, int64_t microseconds) {
  if (fd < 0) {
    usleep(microseconds);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    // Computed afresh on each pass, so an interrupted ppoll waits only for what is left.
    const int64_t leftUs =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (leftUs <= 0) return;
    timespec left{static_cast<time_t>(leftUs / 1000000), static_cast<long>(leftUs % 1000000) * 1000};
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::ppoll(&pfd, 1, &left, nullptr);
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) {
      usleep(leftUs);  // a descriptor poll refuses: keep at least the pause
      return;
    }
  }
}

void standardIdleWait(int fd) { waitForWakeup(fd, kStandardPauseUs); }

}  // namespace this_thread
