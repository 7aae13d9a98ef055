/*
 * Passes files from a reading thread to a taker in list order. run() gathers files into batches,
 * hand() queues them under the mutex, and next() gives them out singly. One condition variable
 * serves both sides: the reader waits for room, the taker for a batch or the mark that the last
 * one is queued.
 */
#include "utils/FolderReadAhead.h"

#include <system_error>
#include <utility>

#include "utils/Debug.h"
#include "utils/FileSystem.h"

FolderReadAhead::FolderReadAhead(int folder, const PathList& names)
    : m_iFolder(folder), m_oNames(names), m_oInline(names.begin()) {
  try {
    m_oReader = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    debugPrintf("~~Files read without a thread of their own: %s", e.what());
    m_bInline = true;
  }
}

FolderReadAhead::~FolderReadAhead() {
  {
    MutexLock lock(m_oMutex);
    m_bStop = true;
  }
  m_oChanged.notifyAll();
  // The stop flag wakes a reader waiting for room; the join must end before the members it uses
  // are destroyed.
  if (m_oReader.joinable()) m_oReader.join();
}

void FolderReadAhead::run() {
  Batch batch;
  std::size_t bytes = 0;
  for (const PathList::path& name : m_oNames) {
    std::vector<uint8_t> file;
    const FileSystem::ReadResult read = FileSystem::readFileInUpTo(m_iFolder, name, file, kBatchBytes);
    if (read == FileSystem::ReadResult::TooLarge) {
      // Closes the batch at the large file, so that the taker reads it after the files before it
      // and the order holds. The pointer leads into the caller's list.
      batch.large = &name;
      if (!hand(std::move(batch), false)) return;
      batch = Batch();
      bytes = 0;
      continue;
    }
    if (read != FileSystem::ReadResult::Read) {
      debugPrintf("~~Error while reading file:( %s )", name.c_str());
      // The files read before the failure still go out with the final batch, and next() reports
      // the failure only after them.
      batch.failed = true;
      break;
    }
    bytes += file.size();
    batch.files.push_back(std::move(file));
    if (batch.files.size() >= kBatchFiles || bytes >= kBatchBytes) {
      if (!hand(std::move(batch), false)) return;
      batch = Batch();
      bytes = 0;
    }
  }
  hand(std::move(batch), true);
}

bool FolderReadAhead::hand(Batch batch, bool last) {
  {
    MutexLock lock(m_oMutex);
    m_oChanged.wait(m_oMutex,
                    [this]() REQUIRES(m_oMutex) { return m_bStop || m_oReady.size() < kBatchesAhead; });
    if (m_bStop) return false;
    m_oReady.push_back(std::move(batch));
    m_bLastQueued = last;
  }
  m_oChanged.notifyAll();
  return true;
}

bool FolderReadAhead::next(std::vector<uint8_t>& bytes) {
  if (m_bInline) {
    if (m_bEnded || m_oInline == m_oNames.end()) return false;
    m_bEnded = !FileSystem::readFileIn(m_iFolder, *m_oInline++, bytes);
    return !m_bEnded;
  }
  // A loop, since a batch may hold no files: a large file at the head of the list arrives in a
  // batch with only large set.
  while (m_uNext == m_oCurrent.files.size()) {
    if (m_oCurrent.large) {
      const PathList::path& large = *m_oCurrent.large;
      m_oCurrent.large = nullptr;
      m_bEnded = !FileSystem::readFileIn(m_iFolder, large, bytes);
      return !m_bEnded;
    }
    if (m_bEnded || m_oCurrent.failed) return false;
    {
      MutexLock lock(m_oMutex);
      m_oChanged.wait(m_oMutex,
                      [this]() REQUIRES(m_oMutex) { return !m_oReady.empty() || m_bLastQueued; });
      if (m_oReady.empty()) {
        m_bEnded = true;
        return false;
      }
      m_oCurrent = std::move(m_oReady.front());
      m_oReady.pop_front();
    }
    m_uNext = 0;
    m_oChanged.notifyAll();
  }
  // Swapping hands over the contents without copying them.
  bytes.swap(m_oCurrent.files[m_uNext++]);
  return true;
}
