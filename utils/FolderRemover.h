#pragma once
// Removes folders off the caller's path. A folder handed over is renamed aside
// at once, in the folder that holds it, so its name is free again and nobody
// finds it there; a thread of its own ("REMOVER") then removes what is in it,
// never following a link. The queue is bounded: with maxWaiting folders
// waiting (kMaxWaiting unless a test says otherwise), the next one is removed
// on its caller's thread, so the debt never grows past the bound however fast
// replacements come. Destruction removes what is still queued before the
// thread ends, so nothing handed over is left behind.

#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "utils/Env.h"
#include "utils/Mutex.h"
#include "utils/UniqueFd.h"

class FolderRemover {
 public:
  // What the thread runs on each folder (removeTreeAt; a test may slow it).
  using Removal = std::function<bool(int within, const char* name)>;

  static constexpr std::size_t kMaxWaiting = 4;
  static constexpr const char* kAside = ".removing";

  // `env` times each removal for the log and outlives this.
  explicit FolderRemover(Env& env, std::size_t maxWaiting = kMaxWaiting, Removal removal = nullptr);
  ~FolderRemover();
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;

  // Renames name in within (a descriptor, kept open by the caller only for
  // this call) to name + kAside and queues it; `shown` names it in the log.
  // With maxWaiting folders waiting it is removed here instead, on the
  // caller's time. False when it is neither renamed nor removed (errno set);
  // the caller removes it then.
  bool removeLater(int within, const std::string& name, const std::string& shown);
  // Queues name in within, already aside (what an earlier run left), whatever
  // the bound: never removed on the caller's time.
  void adopt(int within, const std::string& name, const std::string& shown);

  // Folders queued or being removed, for tests and the log.
  std::size_t waiting() const;

 private:
  struct Entry {
    UniqueFd within;
    std::string name;
    std::string shown;
  };
  // The next entry to remove (false: stopping with none left); finished: the
  // one before is removed.
  bool next(Entry& entry, bool finished);
  void run();
  // Removes name in within with `removal`, logging what it took; false (errno
  // set) when it fails.
  bool remove(int within, const std::string& name, const std::string& shown, const Removal& removal);

  Env& m_oEnv;
  const std::size_t m_uMaxWaiting;
  const Removal m_oRemoval;
  mutable Mutex m_oMutex;
  CondVar m_oWake;
  std::deque<Entry> m_oQueue GUARDED_BY(m_oMutex);
  std::size_t m_uBusy GUARDED_BY(m_oMutex) = 0;  // taken from the queue, not yet removed
  bool m_bStopping GUARDED_BY(m_oMutex) = false;
  std::thread m_oThread;  // last: starts once the rest is made
};
