// The main program: start-up, the main loop, shutdown.

#include "runtime/HeapRelease.h"
#include "runtime/MainLoop.h"
#include "runtime/Shutdown.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  vSetHeapLimits();
  Startup startup(argc, argv);
  startup.run();
  MainLoop().run();
  shutdownProcess(startup.threads());
  return 0;
}
