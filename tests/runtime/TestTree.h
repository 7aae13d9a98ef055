#pragma once
// The process's data tree in the unit tests of the layers that hold one. The
// tests run outside the lock analysis; a test whose threads share the tree
// takes the tree lock as the program does.

#include "platform/idata/IData.h"
#include "runtime/DataTree.h"

namespace test_tree {

// Puts `root` in as the process's tree and deletes the one it replaces.
inline void vSet(IData* root) { g_oDataTree.exchange(std::unique_ptr<IData>(root)); }
inline IData* root() { return g_oDataTree.root(); }

}  // namespace test_tree
