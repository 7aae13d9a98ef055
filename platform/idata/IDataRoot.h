#pragma once

class IData;

// The root of the running project's tree, or null. Read and replaced only while
// holding g_RunMutex.
extern IData* g_poIDataRoot;
