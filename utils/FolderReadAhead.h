#pragma once
// Reads files of one folder on a thread of its own, in the order of a list and
// a bounded amount ahead of the one who takes them: a folder of many small
// files is read while the taker is busy with the ones before (a project save
// archives them meanwhile). A file above a batch's bytes is not read ahead: the
// taker reads it when its turn comes, so at most one large file is in memory,
// as without the reader. Reading stops at the first file that cannot be read
// whole, and when the object goes. Files are read as FileSystem::readFileIn.
// next() belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "utils/Mutex.h"
#include "utils/PathList.h"

class FolderReadAhead {
 public:
  // folder: an open folder descriptor; it and names must outlive the object.
  FolderReadAhead(int folder, const PathList& names);
  ~FolderReadAhead();
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  // The next file of names, whole, into bytes; false when it could not be read
  // and for every call after that, and once names are through.
  bool next(std::vector<uint8_t>& bytes);

  // What is read before it is handed over: batches of so many files or bytes
  // (a batch closes at the first file that reaches it), so many batches ahead.
  static constexpr std::size_t kBatchFiles = 64;
  static constexpr std::size_t kBatchBytes = std::size_t(1) << 20;
  static constexpr std::size_t kBatchesAhead = 4;

 private:
  struct Batch {
    std::vector<std::vector<uint8_t>> files;
    bool failed = false;  // the file after the last one could not be read
    const PathList::path* large = nullptr;  // after the files: for the taker to read
  };
  void run();
  // Queues a batch once there is room; false when the reading is to stop.
  bool hand(Batch batch, bool last);

  const int m_iFolder;
  const PathList& m_oNames;
  Mutex m_oMutex;
  CondVar m_oChanged;
  std::deque<Batch> m_oReady GUARDED_BY(m_oMutex);
  bool m_bLastQueued GUARDED_BY(m_oMutex) = false;
  bool m_bStop GUARDED_BY(m_oMutex) = false;
  // The taker's own.
  Batch m_oCurrent;
  std::size_t m_uNext = 0;
  bool m_bEnded = false;
  // Without a thread (none could be started) next() reads itself.
  PathList::const_iterator m_oInline;
  bool m_bInline = false;
  std::thread m_oReader;
};
