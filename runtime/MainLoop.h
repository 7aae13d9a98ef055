#pragma once
// The process entry's 1 s loop: waits for a close request, counts down, returns.

#include <chrono>
#include <cstdint>
#include <functional>

class MainLoop {
 public:
  // A steady clock: stepping the wall clock (date command, NTP) must not move
  // the shutdown.
  using Clock = std::chrono::steady_clock;

  // What the loop touches outside itself; the defaults are the real ones.
  struct Hooks {
    std::function<bool()> signalReceived;
    std::function<void(int64_t)> sleepMicroseconds;
    std::function<Clock::time_point()> now;
    std::function<void()> syncFileSystems;
    // Once a pass: hands the heap that big work freed back to the system.
    std::function<void()> releaseFreeHeap;
  };
  static Hooks realHooks();

  explicit MainLoop(Hooks hooks = realHooks());
  // Returns once the deadline fixed at the first pass that saw
  // g_u32SecondsToClose non-zero has passed.
  void run();

 private:
  Hooks hooks_;
};
