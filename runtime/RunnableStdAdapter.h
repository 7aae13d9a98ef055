#pragma once
// The callable a worker thread runs: drives an IRunnable until it is stopped.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "runtime/IRunnable.h"
#include "utils/Mutex.h"

class RunnableStdAdapter {
 public:
  explicit RunnableStdAdapter(std::shared_ptr<IRunnable> runnable);
  RunnableStdAdapter(const RunnableStdAdapter&) = delete;
  RunnableStdAdapter& operator=(const RunnableStdAdapter&) = delete;

  // The thread body. An exception that escapes the worker is reported on
  // stderr and ends the thread; the process then closes in order, with the
  // exception as its exit reason.
  void operator()();
  // Any thread: no further loop() call; then the worker's onCloseEvent() on
  // the calling thread.
  void signalStop();
  // Returns once setup() has returned or thrown, so workers start in the order
  // they were created.
  void waitUntilSetUp();
  // Only once the thread has ended.
  void releaseRunnable();
  EnumThreadID getId() const;

 private:
  void markSetUp();

  std::atomic<bool> running_{true};  // shared with the stopping thread
  Mutex setUpMutex_;
  CondVar setUpChanged_;
  bool setUp_ GUARDED_BY(setUpMutex_) = false;
  std::shared_ptr<IRunnable> runnable_;  // set before the thread starts, released after it ends
};
