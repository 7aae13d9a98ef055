#pragma once
// The end of the process: stop the workers, report why, reboot if asked.

#include <functional>

class ThreadManager;

// Runs "/sbin/reboot" and waits for it.
void rebootDevice();

// Stops every worker in creation order, prints each exit reason and
// "Exited.", then calls reboot when bDoReboot is set.
void shutdownProcess(ThreadManager& threads, const std::function<void()>& reboot = rebootDevice);
