#pragma once
// The running project's data tree. Its root is reached only through this holder
// and only while the tree lock (g_RunMutex) is held, so the analysis checks every
// read and every replacement of it.

#include <cstdint>
#include <memory>

#include "runtime/GlobalSemaphores.h"

class IData;

class DataTree {
 public:
  constexpr DataTree() = default;
  DataTree(const DataTree&) = delete;
  DataTree& operator=(const DataTree&) = delete;

  // The root, or null.
  IData* root() const REQUIRES(g_RunMutex) { return m_poRoot; }
  // Puts `root` in place and hands back the tree it replaced.
  std::unique_ptr<IData> exchange(std::unique_ptr<IData> root) REQUIRES(g_RunMutex);

  // Counts the changes of the tree's nodes (a new tree, a command that added,
  // removed, moved or renamed nodes), so that what is read off the tree's shape
  // is read again only when it may differ.
  void vChanged() REQUIRES(g_RunMutex) { ++m_u64Changes; }
  uint64_t u64Changes() const REQUIRES(g_RunMutex) { return m_u64Changes; }

 private:
  // Not owned past exchange(): the process's tree is never deleted at exit.
  IData* m_poRoot GUARDED_BY(g_RunMutex) = nullptr;
  uint64_t m_u64Changes GUARDED_BY(g_RunMutex) = 0;
};

extern DataTree g_oDataTree;
