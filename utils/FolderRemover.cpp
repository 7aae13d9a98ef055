/*
 * Hands folder removal to one worker thread through a queue that m_oMutex guards together with the
 * busy count and the stop flag. removeLater() renames and queues, adopt() only queues, and both
 * wake run(), which loops over next() and remove() until the destructor has set the stop flag and
 * the queue is drained. Each entry carries its own duplicate of the caller's descriptor, so the
 * caller may close its own once the call returns.
 */
#include "utils/FolderRemover.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "utils/Debug.h"
#include "utils/TreeRemoval.h"

FolderRemover::FolderRemover(Env& env, std::size_t maxWaiting, Removal removal)
    : m_oEnv(env),
      m_uMaxWaiting(maxWaiting),
      m_oRemoval(removal ? std::move(removal) : Removal(removeTreeAt)),
      m_oThread([this] { run(); }) {}

FolderRemover::~FolderRemover() {
  {
    MutexLock lock(m_oMutex);
    m_bStopping = true;
  }
  m_oWake.notifyAll();
  m_oThread.join();
}

bool FolderRemover::removeLater(int within, const std::string& name, const std::string& shown) {
  Entry entry{UniqueFd(::fcntl(within, F_DUPFD_CLOEXEC, 0)), name + kAside, shown + kAside};
  std::size_t waiting = 0;
  bool queued = false;
  {
    MutexLock lock(m_oMutex);
    // The folder being removed counts too: with a bound of 4, three queued and one in progress
    // make 4, so the next folder is removed by its caller.
    waiting = m_oQueue.size() + m_uBusy;
    if (entry.within.isValid() && waiting < m_uMaxWaiting) {
      // The same folder as before: a rename, which neither copies nor follows a link.
      if (::renameat(within, name.c_str(), within, entry.name.c_str()) != 0) return false;
      debugPrintf("Renamed the folder (%s) aside for removal (%s)", shown.c_str(), entry.shown.c_str());
      m_oQueue.push_back(std::move(entry));
      queued = true;
    }
  }
  if (queued) {
    m_oWake.notifyOne();
    return true;
  }
  // A full queue: the caller pays for its own folder, so the debt stays bounded.
  debugPrintf("Removing the folder (%s) at once: %zu folders wait for removal", shown.c_str(), waiting);
  return remove(within, name, shown, removeTreeAt);
}

void FolderRemover::adopt(int within, const std::string& name, const std::string& shown) {
  Entry entry{UniqueFd(::fcntl(within, F_DUPFD_CLOEXEC, 0)), name, shown};
  if (!entry.within.isValid()) return;  // left aside for the next start
  {
    MutexLock lock(m_oMutex);
    m_oQueue.push_back(std::move(entry));
  }
  m_oWake.notifyOne();
}

std::size_t FolderRemover::waiting() const {
  MutexLock lock(m_oMutex);
  return m_oQueue.size() + m_uBusy;
}

bool FolderRemover::next(Entry& entry, bool finished) {
  MutexLock lock(m_oMutex);
  // Given up under the same lock that takes the next entry. The first call passes false: nothing
  // was taken yet, and the unsigned count would wrap below 0.
  if (finished) --m_uBusy;
  m_oWake.wait(m_oMutex, [this]() REQUIRES(m_oMutex) { return m_bStopping || !m_oQueue.empty(); });
  // Stopping or not, what was handed over goes first.
  if (m_oQueue.empty()) return false;
  entry = std::move(m_oQueue.front());
  m_oQueue.pop_front();
  ++m_uBusy;
  return true;
}

bool FolderRemover::remove(int within, const std::string& name, const std::string& shown,
                           const Removal& removal) {
  const Env::SteadyTime start = m_oEnv.steadyNow();
  if (!removal(within, name.c_str())) {
    const int error = errno;
    debugPrintf("Error: folder (%s) cannot be removed: %s", shown.c_str(), std::strerror(error));
    // Logging may change errno, which callers are to read after a false return.
    errno = error;
    return false;
  }
  const double seconds = std::chrono::duration<double>(m_oEnv.steadyNow() - start).count();
  debugPrintf("Removed the folder (%s) in %.3f s", shown.c_str(), seconds);
  return true;
}

void FolderRemover::run() {
  pthread_setname_np(pthread_self(), "REMOVER");
  Entry entry;
  for (bool finished = false; next(entry, finished); finished = true) {
    remove(entry.within.get(), entry.name, entry.shown, m_oRemoval);
    // Closed before next() may block, so an idle thread keeps no folder open.
    entry.within.reset();
  }
}
