/*
 * Defines the shared tree pointer, which starts out null.
 */
#include "platform/idata/IDataRoot.h"

IData* g_poIDataRoot = nullptr;
