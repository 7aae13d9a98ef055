#pragma once
// The process's semaphores, reachable by plain name from in-process libraries.
// All start at 0.

#include "runtime/Semaphore.h"
#include "runtime/TreeSemaphore.h"

extern "C" {
// The data-tree lock: opened once by the run engine's setup, then taken and
// given back around every access to the data tree (TreeLock).
extern cTreeSemaphore g_RunMutex;
// Posted by the message agent's setup; the run engine's setup waits for it.
extern cSemaphore g_tskMessageReady;
// Posted by the run engine's setup; nobody here waits for it.
extern cSemaphore g_tskMainReady;
// Not used inside the program.
extern cSemaphore g_tskDeviceReady;
}
