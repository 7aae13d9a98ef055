#pragma once
// Holds the environment's lock for its lifetime. The lock is recursive: a thread
// that holds it may take it again. A lock failure throws std::system_error.

#include "environment/Environment.h"

class EnvLockGuard {
 public:
  explicit EnvLockGuard(cEnvironment& environment) : environment_(environment) {
    environment_.mutex.lock();
  }
  ~EnvLockGuard() { environment_.mutex.unlock(); }
  EnvLockGuard(const EnvLockGuard&) = delete;
  EnvLockGuard& operator=(const EnvLockGuard&) = delete;

 private:
  cEnvironment& environment_;
};
