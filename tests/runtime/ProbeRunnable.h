#pragma once
// A worker for tests: counts its calls and runs hooks set before it starts.

#include <atomic>
#include <functional>

#include "runtime/IRunnable.h"
#include "runtime/ThreadSleep.h"

class ProbeRunnable : public IRunnable {
 public:
  using Hook = std::function<void(ProbeRunnable&)>;
  explicit ProbeRunnable(EnumThreadID id = E_THREAD_UNKNOWN) : IRunnable(id) {}

  // Set before the worker starts; each runs on the thread that calls it.
  Hook onSetup, onLoop, onDone, onClose;

  std::atomic<int> setups{0}, loops{0}, dones{0}, closes{0};

  void setup() override {
    ++setups;
    if (onSetup) onSetup(*this);
  }
  void loop() override {
    ++loops;
    if (onLoop) onLoop(*this); else this_thread::usleep(1000);
  }
  void done() override {
    ++dones;
    if (onDone) onDone(*this);
  }
  void onCloseEvent() override {
    ++closes;
    if (onClose) onClose(*this);
  }
};
