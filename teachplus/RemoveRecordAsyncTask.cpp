/*
 * Runs the removal on a worker that the constructor starts and the destructor joins. For each
 * marked record the worker takes the owner's lock, releases it, and then takes the task's own
 * mutex to lower the count getRemaining reads. An atomic pointer shared by all tasks names the
 * latest one.
 */
#include "teachplus/RemoveRecordAsyncTask.h"

#include <algorithm>
#include <atomic>

#include "utils/Debug.h"

namespace {

std::atomic<const RemoveRecordAsyncTask*> g_poLast{nullptr};  // atomic

}  // namespace

RemoveRecordAsyncTask::RemoveRecordAsyncTask(std::string flags, GuardedProjectOwner& owner)
    : m_sFlags(std::move(flags)),
      m_oOwner(owner),
      m_s32Remaining(static_cast<int32_t>(std::count(m_sFlags.begin(), m_sFlags.end(), '1'))) {
  g_poLast.store(this);
  m_oThread = std::thread([this] { loop(); });
}

RemoveRecordAsyncTask::~RemoveRecordAsyncTask() {
  if (m_oThread.joinable()) m_oThread.join();
  const RemoveRecordAsyncTask* self = this;
  // Clears the pointer only if it still names this task, so the entry of a newer task survives the
  // end of an older one.
  g_poLast.compare_exchange_strong(self, nullptr);
}

const RemoveRecordAsyncTask* RemoveRecordAsyncTask::last() { return g_poLast.load(); }

int32_t RemoveRecordAsyncTask::getRemaining() const {
  MutexLock lock(m_oMutex);
  return m_s32Remaining;
}

void RemoveRecordAsyncTask::loop() {
  for (size_t i = m_sFlags.size(); i-- > 0;) {
    if (m_sFlags[i] != '1') continue;
    {
      ProjectOwnerLock owner(m_oOwner);
      // A project closed meanwhile has nothing left to remove.
      if (owner->isOpen() && !owner->getTeachPlus().removeData(static_cast<int32_t>(i))) {
        debugPrintf("Error: teach-plus record %zu could not be removed", i);
      }
    }
    MutexLock lock(m_oMutex);
    // Counts down after a failed removal or a closed project too, so the count reaches 0 when the
    // loop ends.
    m_s32Remaining = std::max(0, m_s32Remaining - 1);
  }
}
