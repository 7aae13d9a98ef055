#pragma once
// Mutexes the thread-safety analysis knows (the standard library's are not
// annotated), their scoped locks, and a condition variable that waits on them.

#include <condition_variable>
#include <mutex>

#include "utils/ThreadAnnotations.h"

template <typename Native>
class CAPABILITY("mutex") BasicMutex {
 public:
  BasicMutex() = default;
  BasicMutex(const BasicMutex&) = delete;
  BasicMutex& operator=(const BasicMutex&) = delete;

  void lock() ACQUIRE() { native_.lock(); }
  void unlock() RELEASE() { native_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return native_.try_lock(); }
  // Tells the analysis what the caller knows (e.g. inside a callback run under it).
  void assertLocked() const ASSERT_CAPABILITY(this) {}

 private:
  Native native_;
};

using Mutex = BasicMutex<std::mutex>;
// For owners whose locked functions call each other (the environment, the report).
using RecursiveMutex = BasicMutex<std::recursive_mutex>;

template <typename M>
class SCOPED_CAPABILITY BasicMutexLock {
 public:
  explicit BasicMutexLock(M& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~BasicMutexLock() RELEASE() {
    if (locked_) mutex_.unlock();
  }
  BasicMutexLock(const BasicMutexLock&) = delete;
  BasicMutexLock& operator=(const BasicMutexLock&) = delete;

  // Lets go before the end of the scope.
  void unlock() RELEASE() {
    locked_ = false;
    mutex_.unlock();
  }

 private:
  M& mutex_;
  bool locked_ = true;
};

using MutexLock = BasicMutexLock<Mutex>;
using RecursiveMutexLock = BasicMutexLock<RecursiveMutex>;

// Waits with the mutex held by the caller; wait() releases and retakes it. A
// recursive mutex must be held once only.
class CondVar {
 public:
  template <typename M, typename Predicate>
  void wait(M& mutex, Predicate done) REQUIRES(mutex) {
    cv_.wait(mutex, done);
  }
  template <typename M, typename Duration, typename Predicate>
  bool waitFor(M& mutex, Duration timeout, Predicate done) REQUIRES(mutex) {
    return cv_.wait_for(mutex, timeout, done);
  }
  void notifyOne() { cv_.notify_one(); }
  void notifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable_any cv_;
};
