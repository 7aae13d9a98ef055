#include "runtime/ThreadSleep.h"

#include <cerrno>
#include <ctime>

namespace this_thread {

void usleep(int64_t microseconds) {
  if (microseconds <= 0) return;
  timespec left{static_cast<time_t>(microseconds / 1000000),
                static_cast<long>(microseconds % 1000000) * 1000};
  timespec rest{};
  while (nanosleep(&left, &rest) != 0) {
    if (errno != EINTR) return;  // nothing a caller could do about it
    left = rest;
  }
}

void standardThreadSleep() { usleep(6000); }

}  // namespace this_thread
