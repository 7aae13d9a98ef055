/*
 * Each pass polls for a signal, sleeps, trims the heap and reads g_u32SecondsToClose, which other
 * threads may also set. The first non-zero value fixes the deadline and syncs the file systems;
 * run() returns on a later pass.
 */
#include "runtime/MainLoop.h"

#include <unistd.h>

#include <utility>

#include "runtime/HeapRelease.h"
#include "runtime/ProcessClose.h"
#include "runtime/Signals.h"
#include "runtime/ThreadSleep.h"
#include "utils/Debug.h"

MainLoop::Hooks MainLoop::realHooks() {
  return Hooks{::signalReceived, this_thread::usleep, Clock::now, ::sync, vReleaseFreeHeap};
}

MainLoop::MainLoop(Hooks hooks) : hooks_(std::move(hooks)) {}

void MainLoop::run() {
  bool countingDown = false;
  Clock::time_point deadline;
  for (;;) {
    // Once counting down, further signals add no reason.
    if (!countingDown && hooks_.signalReceived()) {
      debugPrintf("Close event detected - closing soon.");
      requestProcessClose("Close event detected");
    }
    hooks_.sleepMicroseconds(1000000);
    if (hooks_.releaseFreeHeap) hooks_.releaseFreeHeap();
    uint32_t seconds = g_u32SecondsToClose.load();
    if (seconds == 0) continue;
    Clock::time_point now = hooks_.now();
    if (!countingDown) {
      // Fixed once: a later store into g_u32SecondsToClose does not move it.
      deadline = now + std::chrono::seconds(seconds);
      hooks_.syncFileSystems();
      debugPrintf("Ombrel going down in %i sec.", static_cast<int>(seconds));
    }
    // With 1 stored, the pass that fixes the deadline cannot return, as now is 1 s before it; the
    // next one, after another sleep, can.
    if (now > deadline) return;
    countingDown = true;
  }
}
