// One translation unit, so they are built in this order and destroyed in reverse.
#include "runtime/GlobalSemaphores.h"

extern "C" {
cTreeSemaphore g_RunMutex(0);
cSemaphore g_tskMessageReady(0);
cSemaphore g_tskMainReady(0);
cSemaphore g_tskDeviceReady(0);
}
