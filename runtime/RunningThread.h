#pragma once
// One started worker: its adapter and the thread that runs it.

#include <boost/thread/thread.hpp>
#include <memory>

#include "runtime/RunnableStdAdapter.h"

class RunningThread {
 public:
  // Starts the thread and returns once its setup() has run; throws
  // boost::thread_resource_error when it cannot be started. The int is not used.
  RunningThread(std::shared_ptr<IRunnable> runnable, int);
  RunningThread(const RunningThread&) = delete;
  RunningThread& operator=(const RunningThread&) = delete;
  // Stops and joins a thread still running, so it never outlives its adapter.
  ~RunningThread();

  EnumThreadID getId() const { return adapter_.getId(); }
  // Signal, join, release. From the thread itself the join throws
  // boost::thread_resource_error ("boost thread: trying joining itself").
  void stopAndJoinAndDelete();
  // The two halves of it, for stopping many: no further loop(), the worker's
  // onCloseEvent(); then the join and the release.
  void signalStop();
  void joinAndDelete();

 private:
  RunnableStdAdapter adapter_;  // the thread runs it by reference: declared first
  boost::thread thread_;
};
