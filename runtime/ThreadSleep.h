#pragma once
// The sleeps of the worker loops. Always qualify: `this_thread::usleep`, never
// through a using-directive (std::this_thread, POSIX ::usleep).

#include <cstdint>

namespace this_thread {

// Sleeps the whole time even when signals arrive; returns at once for <= 0.
void usleep(int64_t microseconds);

// The 6 ms idle pause of the polling workers.
void standardThreadSleep();

// As usleep, but ends as soon as `fd` polls readable (a channel's wakeupFd: a
// message waits or the channel was closed). A descriptor < 0 sleeps the whole time.
void waitForWakeup(int fd, int64_t microseconds);

// The 6 ms idle pause of a worker that serves the channel whose wakeupFd is `fd`.
void standardIdleWait(int fd);

}  // namespace this_thread
