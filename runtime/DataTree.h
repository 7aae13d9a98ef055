#pragma once
// The running project's data tree. Its root is reached only through this holder
// and only while the tree lock (g_RunMutex) is held, so the analysis checks every
// read and every replacement of it.

#include "runtime/GlobalSemaphores.h"

class IData;

class DataTree {
 public:
  constexpr DataTree() = default;
  DataTree(const DataTree&) = delete;
  DataTree& operator=(const DataTree&) = delete;

  // The root, or null.
  IData* root() const REQUIRES(g_RunMutex) { return m_poRoot; }
  // Puts `root` in place and hands back the tree it replaced, the caller's to delete.
  IData* exchange(IData* root) REQUIRES(g_RunMutex) {
    IData* old = m_poRoot;
    m_poRoot = root;
    return old;
  }

 private:
  IData* m_poRoot GUARDED_BY(g_RunMutex) = nullptr;
};

extern DataTree g_oDataTree;
