#include "runtime/Startup.h"

#include <csignal>

#include "runtime/Signals.h"
#include "utils/Debug.h"

Startup::Startup(int argc, char** argv) : argc_(argc), argv_(argv) {}

void Startup::run() {
  printBanner();
  installSignalHandlers();
}

void Startup::printBanner() {
  debugPrintf("*****************************************************");
  debugPrintf("*       Brevant ARM side application           *");
  debugPrintf("*****************************************************");
}

void Startup::installSignalHandlers() {
  // A peer that goes away must cost a failed write, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  registerSignalHandler();
}
