#pragma once
// What the program takes from its surroundings: the clocks, sleeping, and the
// folders it works in. app/ hands the real one down; tests hand in a ManualEnv,
// whose clock moves only when the test advances it.

#include <chrono>
#include <functional>

#include "utils/FileSystem.h"
#include "utils/Mutex.h"

class Env {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using SystemTime = std::chrono::system_clock::time_point;

  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The process's real surroundings (stateless, so one serves every thread).
  static Env& real();

  virtual SystemTime now() = 0;
  virtual SteadyTime steadyNow() = 0;
  virtual void sleepUntil(SteadyTime deadline) = 0;
  // Waits on `cv`, which whoever makes `ready` true notifies under `mutex`,
  // until `ready` holds or `deadline` comes; returns `ready()`.
  virtual bool waitUntil(Mutex& mutex, CondVar& cv, SteadyTime deadline,
                         const std::function<bool()>& ready) REQUIRES(mutex) = 0;
  // The real timeout for a poll() that must end by `deadline` on this clock;
  // a poll ended early looks at the clock again.
  virtual std::chrono::milliseconds pollTimeout(SteadyTime deadline) = 0;

  // The layout over the folders this surroundings works in.
  virtual const FileSystem& files() const = 0;
  const EnvRoots& roots() const { return files().roots(); }

  void sleepFor(std::chrono::steady_clock::duration d) { sleepUntil(steadyNow() + d); }
};
