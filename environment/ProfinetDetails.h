#pragma once
// Which industrial Ethernet protocol the device runs, and the visibility of the
// variables that depend on it. Reads and writes g_oEnvEntry; the caller holds
// EnvLockGuard.

#include "environment/Environment.h"

void vInitProfinetDetails(bool& profinet, bool& ethernetIp) REQUIRES(g_oEnvEntry.mutex);
