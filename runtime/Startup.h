#pragma once
// Builds the process at start: the objects the workers need and the workers
// themselves. Members are released in reverse order when main returns.

#include "runtime/ThreadManager.h"

class Startup {
 public:
  Startup(int argc, char** argv);
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // The start-up steps in their fixed order; ends once the last worker runs.
  void run();
  ThreadManager& threads() { return threads_; }

 private:
  void printBanner();
  void installSignalHandlers();

  int argc_;
  char** argv_;
  ThreadManager threads_;
};
