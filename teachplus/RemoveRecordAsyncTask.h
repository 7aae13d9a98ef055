#pragma once
// Removes the marked records of the open project on a thread of its own, last
// position first, so the positions still to remove stay valid. The owner's mutex
// is held for each removal only, so other commands interleave with a long one.

#include <cstdint>
#include <string>
#include <thread>

#include "project/GuardedProjectOwner.h"

#include "project/ProjectLifetimeOwner.h"
#include "utils/Mutex.h"

class RemoveRecordAsyncTask {
 public:

  // One character per record position; "1" marks a record for removal. Starts at once.
  RemoveRecordAsyncTask(std::string flags, GuardedProjectOwner& owner);
  RemoveRecordAsyncTask(const RemoveRecordAsyncTask&) = delete;
  RemoveRecordAsyncTask& operator=(const RemoveRecordAsyncTask&) = delete;
  // Waits for the removal to finish.
  ~RemoveRecordAsyncTask();

  int32_t getRemaining() const;

  // The last task started, or null; the recording state reads it.
  static const RemoveRecordAsyncTask* last();

 private:
  void loop();

  const std::string m_sFlags;
  GuardedProjectOwner& m_oOwner;
  mutable Mutex m_oMutex;
  int32_t m_s32Remaining GUARDED_BY(m_oMutex);
  std::thread m_oThread;  // started last, joined by the destructor
};
