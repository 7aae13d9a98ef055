#pragma once
// Builds the process at start: the configuration, the message bus, the two
// visualization halves and the workers. Members are released in reverse order
// of declaration when main returns, after the workers were stopped.

#include <memory>

#include "app/Services.h"
#include "environment/OmbrelArguments.h"
#include "runtime/ThreadManager.h"
#include "utils/Env.h"

class Startup {
 public:
  Startup(int argc, char** argv);
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // The start-up steps in their fixed order, the one place that states it; ends
  // once the last worker runs.
  void run();
  ThreadManager& threads() { return threads_; }

 private:
  void printBanner();
  void writeRegistryEntry();
  void installSignalHandlers();
  void startWorkers();

  int argc_;
  char** argv_;
  OmbrelArguments arguments_;
  Services services_;
  ThreadManager threads_;
};
