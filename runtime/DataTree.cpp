#include "runtime/DataTree.h"

DataTree g_oDataTree;
