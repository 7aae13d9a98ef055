#pragma once
// How any thread asks the process to end; the main loop does the rest.

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "utils/Mutex.h"

// The reasons given for ending the process, in the order they were given.
class ExitLogs {
 public:
  // Any thread.
  void append(const std::string& reason);
  // All reasons in order; the list is empty afterwards.
  std::list<std::string> take();

 private:
  Mutex mutex_;
  std::list<std::string> reasons_ GUARDED_BY(mutex_);
};

// Non-zero starts the countdown of the main loop (every requester stores 1).
extern std::atomic<uint32_t> g_u32SecondsToClose;
// Reboot the device after the shutdown; read once at the very end.
extern std::atomic<bool> bDoReboot;
extern ExitLogs g_oExitLogs;

// Records the reason (and the reboot wish), then starts the countdown.
void requestProcessClose(const std::string& reason, bool reboot = false);

// True once a close was requested: long work ends early, since the process
// stops its threads within seconds.
inline bool bProcessCloseRequested() { return g_u32SecondsToClose.load() != 0; }
