#pragma once
// The command thread's project owner shared with the teach-plus player and its
// record-removal task: every use holds its boost::mutex, through ProjectOwnerLock,
// as boost::synchronized_value did, but under the analysis.
// Lock order: the tree before this mutex (a load on the evaluation side reads the
// chunk settings with the tree held), this mutex before the environment's (a load
// and a save read the environment with the document held) and the record list's.

#include <vector>

#include <boost/thread/mutex.hpp>

#include "environment/Environment.h"
#include "project/ProjectLifetimeOwner.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

class GuardedProjectOwner {
 public:
  GuardedProjectOwner() = default;
  GuardedProjectOwner(const GuardedProjectOwner&) = delete;
  GuardedProjectOwner& operator=(const GuardedProjectOwner&) = delete;

 private:
  friend class ProjectOwnerLock;
  BasicMutex<boost::mutex> m_oMutex ACQUIRED_AFTER(g_RunMutex)
      ACQUIRED_BEFORE(g_oEnvEntry.mutex, RecordListGuard::mutex);
  ProjectLifetimeOwner m_oOwner GUARDED_BY(m_oMutex);
};

// The owner, held for the scope.
class SCOPED_CAPABILITY ProjectOwnerLock {
 public:
  explicit ProjectOwnerLock(GuardedProjectOwner& guarded) ACQUIRE(guarded.m_oMutex)
      : m_oGuarded(guarded) {
    guarded.m_oMutex.lock();
  }
  ~ProjectOwnerLock() RELEASE() { m_oGuarded.m_oMutex.unlock(); }
  ProjectOwnerLock(const ProjectOwnerLock&) = delete;
  ProjectOwnerLock& operator=(const ProjectOwnerLock&) = delete;

  ProjectLifetimeOwner& operator*() const { return owner(); }
  ProjectLifetimeOwner* operator->() const { return &owner(); }

 private:
  // Only reached while this lock holds the mutex.
  ProjectLifetimeOwner& owner() const NO_THREAD_SAFETY_ANALYSIS { return m_oGuarded.m_oOwner; }

  GuardedProjectOwner& m_oGuarded;
};

// The open project's chunk settings per record; none without a project.
inline std::vector<TeachPlusFilter::ChunkData> openChunkData(GuardedProjectOwner& guarded) {
  ProjectOwnerLock owner(guarded);
  if (!owner->isOpen()) return {};
  return owner->filter().getChunk();
}
