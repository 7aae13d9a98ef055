/*
 * Lets other threads cut short a worker's poll() through an eventfd, whose count persists until
 * read, so a signal sent between two pauses ends the next one.
 */
#include "TCP/WorkerWake.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>

#include "runtime/ThreadSleep.h"
#include "utils/Debug.h"

WorkerWake::WorkerWake() : m_oEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!m_oEvent.isValid()) debugPrintf("Error: eventfd failed: %s", strerror(errno));
}

void WorkerWake::vNotify() {
  if (!m_oEvent.isValid()) return;
  // EAGAIN means the counter is saturated: it is signalled already.
  if (eventfd_write(m_oEvent.get(), 1) != 0 && errno != EAGAIN)
    debugPrintf("Error: eventfd write failed: %s", strerror(errno));
}

void WorkerWake::vStop() {
  // Set before the signal: a worker that has just passed the flag test in vWait still finds the
  // event readable.
  m_bStopped.store(true);
  vNotify();
}

bool WorkerWake::vWait(std::vector<pollfd>& fds, std::chrono::milliseconds timeout) {
  if (m_bStopped.load()) return true;
  // Added for this call only and removed again below. If the eventfd could not be made its
  // descriptor is -1, which poll ignores.
  fds.push_back(pollfd{m_oEvent.get(), POLLIN, 0});
  const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  const int ready = poll(fds.data(), fds.size(), ms);
  const pollfd own = fds.back();
  fds.pop_back();
  if (ready < 0) {
    if (errno == EINTR) return true;
    debugPrintf("Error: poll failed: %s", strerror(errno));
    // No descriptor can end the pause now: keep the worker from spinning.
    this_thread::standardThreadSleep();
    return true;
  }
  if (own.revents & POLLIN) {
    // Reading resets the count to 0; otherwise every later pause would end at once.
    eventfd_t count = 0;
    if (eventfd_read(m_oEvent.get(), &count) != 0 && errno != EAGAIN)
      debugPrintf("Error: eventfd read failed: %s", strerror(errno));
  }
  return ready > 0;
}

