#pragma once
// The pause of an endpoint worker: a poll() over the descriptors that bring it work
// (its channel, its sockets) and an eventfd of its own, which other threads signal
// to end the pause early: a new client queued, or a stop requested. Once a stop has
// been requested no pause waits any more, so the worker's loop ends at once.
//
// vWait belongs to the worker's thread; vNotify and vStop may be called by any thread.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "utils/UniqueFd.h"

class WorkerWake {
 public:
  WorkerWake();
  WorkerWake(const WorkerWake&) = delete;
  WorkerWake& operator=(const WorkerWake&) = delete;

  // The eventfd that ends the pause when written (-1 when it could not be made).
  int fd() const { return m_oEvent.get(); }
  // Ends the current or the next pause.
  void vNotify();
  // Ends this and every later pause.
  void vStop();
  bool bStopRequested() const { return m_bStopped.load(); }

  // Waits until one of `fds` is ready, the event is signalled or `timeout` has
  // passed; a negative timeout waits without limit. The revents of `fds` are set.
  // True when a descriptor or a signal ended the wait before its time.
  bool vWait(std::vector<pollfd>& fds, std::chrono::milliseconds timeout);

 private:
  UniqueFd m_oEvent;  // eventfd, non-blocking; a count above 0 ends the pause
  std::atomic<bool> m_bStopped{false};
};

