#pragma once
// The data-tree lock by name, as the in-process libraries reach it: the
// program's g_RunMutex, declared here only so that the analysis checks the
// node state it guards. Defined by the program (runtime/GlobalSemaphores.h).

#include "utils/ThreadAnnotations.h"

class CAPABILITY("data tree") cTreeSemaphore;
extern "C" cTreeSemaphore g_RunMutex;
