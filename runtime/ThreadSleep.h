#pragma once
// The sleeps of the worker loops. Always qualify: `this_thread::usleep`, never
// through a using-directive (std::this_thread, POSIX ::usleep).

#include <cstdint>

namespace this_thread {

// Sleeps the whole time even when signals arrive; returns at once for <= 0.
void usleep(int64_t microseconds);

// The 6 ms idle pause of the polling workers.
void standardThreadSleep();

}  // namespace this_thread
