#pragma once
// The worker threads of one owner, stopped in the order they were created.
// Not locked: only its owner's thread uses it.

#include <memory>
#include <vector>

#include "runtime/RunningThread.h"

class ThreadManager {
 public:
  // Starts the worker at once. The int is not used.
  void createThread(std::shared_ptr<IRunnable> runnable, int arg);
  // Stops, joins and removes the first thread with that id, if any.
  void stop(EnumThreadID id);
  // Signals every thread in creation order, then joins each in that order.
  void stopAll();
  size_t size() const { return threads_.size(); }

 private:
  std::vector<std::shared_ptr<RunningThread>> threads_;  // creation order
};
