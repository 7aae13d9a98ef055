#include "utils/FolderRemover.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "utils/Debug.h"
#include "utils/TreeRemoval.h"

FolderRemover::FolderRemover() : m_oThread([this] { run(); }) {}

FolderRemover::~FolderRemover() {
  {
    MutexLock lock(m_oMutex);
    m_bStopping = true;
  }
  m_oWake.notifyAll();
  m_oThread.join();
}

bool FolderRemover::removeLater(int within, const std::string& name) {
  const std::string aside = name + kAside;
  // The same folder as before: a rename, which neither copies nor follows a link.
  if (::renameat(within, name.c_str(), within, aside.c_str()) != 0) return false;
  Entry entry{UniqueFd(::fcntl(within, F_DUPFD_CLOEXEC, 0)), aside};
  if (!entry.within.isValid()) {
    const int error = errno;
    removeTreeAt(within, aside.c_str());
    errno = error;
    return true;  // gone all the same, on the caller's time
  }
  {
    MutexLock lock(m_oMutex);
    m_oQueue.push_back(std::move(entry));
  }
  m_oWake.notifyOne();
  return true;
}

std::size_t FolderRemover::pending() const {
  MutexLock lock(m_oMutex);
  return m_oQueue.size() + m_uBusy;
}

bool FolderRemover::next(Entry& entry, bool finished) {
  MutexLock lock(m_oMutex);
  if (finished) --m_uBusy;
  m_oWake.wait(m_oMutex, [this]() REQUIRES(m_oMutex) { return m_bStopping || !m_oQueue.empty(); });
  // Stopping or not, what was handed over goes first.
  if (m_oQueue.empty()) return false;
  entry = std::move(m_oQueue.front());
  m_oQueue.pop_front();
  ++m_uBusy;
  return true;
}

void FolderRemover::run() {
  Entry entry;
  for (bool finished = false; next(entry, finished); finished = true) {
    if (!removeTreeAt(entry.within.get(), entry.name.c_str())) {
      debugPrintf("Error: folder (%s) cannot be removed: %s", entry.name.c_str(), std::strerror(errno));
    }
    entry.within.reset();
  }
}
