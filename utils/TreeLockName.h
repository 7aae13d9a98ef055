#pragma once
// The data-tree lock by name, as the layers below the runtime reach it: the
// program's g_RunMutex, declared here only so that the analysis checks the node
// state it guards and the locks taken under it. Defined by the program
// (runtime/GlobalSemaphores.h).

#include "utils/ThreadAnnotations.h"

class CAPABILITY("data tree") cTreeSemaphore;
extern "C" cTreeSemaphore g_RunMutex;
