/*
 * Queues notices in arrival order for one attached server; the same mutex guards the queue and the
 * pointer to that server's wake.
 */
#include "TCP/NoticeSlot.h"

#include "TCP/WorkerWake.h"

void NoticeSlot::vAttach(WorkerWake& wake) {
  MutexLock lock(m_oMutex);
  m_poWake = &wake;
}

void NoticeSlot::vDetach(WorkerWake& wake) {
  MutexLock lock(m_oMutex);
  if (m_poWake != &wake) return;  // a later server of the same port took the slot
  m_poWake = nullptr;
  m_oPending.clear();
}

void NoticeSlot::vPost(MessagePtr notice) {
  if (!notice) return;
  MutexLock lock(m_oMutex);
  if (m_poWake == nullptr) return;
  m_oPending.push_back(std::move(notice));
  // Signalled under the lock, so vDetach cannot return while the wake is still in use here.
  m_poWake->vNotify();
}

MessagePtr NoticeSlot::take() {
  MutexLock lock(m_oMutex);
  if (m_oPending.empty()) return MessagePtr();
  MessagePtr notice = std::move(m_oPending.front());
  m_oPending.pop_front();
  return notice;
}

bool NoticeSlot::bPending() const {
  MutexLock lock(m_oMutex);
  return !m_oPending.empty();
}
