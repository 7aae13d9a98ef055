#pragma once
// Holds the data tree (g_RunMutex) for its lifetime: waits for it on
// construction, gives it back on destruction. Lock order: the status report
// before the tree, the tree before the environment.

#include "runtime/GlobalSemaphores.h"

class SCOPED_CAPABILITY TreeLock {
 public:
  TreeLock() ACQUIRE(g_RunMutex) { g_RunMutex.wait(); }
  // For a tree the caller has just taken by a wait that may give up.
  struct Adopt {};
  explicit TreeLock(Adopt) REQUIRES(g_RunMutex) {}
  ~TreeLock() RELEASE() {
    if (locked_) g_RunMutex.post();
  }
  // Gives the tree back before the end of the scope.
  void vRelease() RELEASE() {
    locked_ = false;
    g_RunMutex.post();
  }
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

 private:
  bool locked_ = true;
};
