#pragma once
// Removes folders off the caller's path. A folder handed over is renamed aside
// at once, in the folder that holds it, so its name is free again and nobody
// finds it there; a thread of its own then removes what is in it, never
// following a link. Destruction removes what is still queued before the
// thread ends, so nothing handed over is left behind.

#include <deque>
#include <string>
#include <thread>

#include "utils/Mutex.h"
#include "utils/UniqueFd.h"

class FolderRemover {
 public:
  FolderRemover();
  ~FolderRemover();
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;

  // Renames name in within (a descriptor, kept open by the caller only for
  // this call) to name + kAside and queues it. False when it cannot be
  // renamed (errno set); the caller removes it then.
  bool removeLater(int within, const std::string& name);

  // Folders queued or being removed, for tests and the log.
  std::size_t pending() const;

  static constexpr const char* kAside = ".removing";

 private:
  struct Entry {
    UniqueFd within;
    std::string name;
  };
  // The next entry to remove (false: stopping with none left); finished: the
  // one before is removed.
  bool next(Entry& entry, bool finished);
  void run();

  mutable Mutex m_oMutex;
  CondVar m_oWake;
  std::deque<Entry> m_oQueue GUARDED_BY(m_oMutex);
  std::size_t m_uBusy GUARDED_BY(m_oMutex) = 0;  // taken from the queue, not yet removed
  bool m_bStopping GUARDED_BY(m_oMutex) = false;
  std::thread m_oThread;  // last: starts once the rest is made
};
