#pragma once
// Holds the environment's lock for its lifetime. The lock is recursive: a thread
// that holds it may take it again. A lock failure throws std::system_error.

#include "environment/Environment.h"

class SCOPED_CAPABILITY EnvLockGuard {
 public:
  explicit EnvLockGuard(cEnvironment& environment) ACQUIRE(environment.mutex)
      : environment_(environment) {
    environment_.mutex.lock();
  }
  ~EnvLockGuard() RELEASE() { environment_.mutex.unlock(); }
  EnvLockGuard(const EnvLockGuard&) = delete;
  EnvLockGuard& operator=(const EnvLockGuard&) = delete;

 private:
  cEnvironment& environment_;
};
