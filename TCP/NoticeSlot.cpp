#include "TCP/NoticeSlot.h"

#include <algorithm>

#include "TCP/WorkerWake.h"

namespace {

bool bSame(const Message& a, const Message& b) {
  return a.m_stThreadMsg.eMsgCmd == b.m_stThreadMsg.eMsgCmd &&
         a.m_stThreadMsg.u32SourceIp == b.m_stThreadMsg.u32SourceIp &&
         a.m_stThreadMsg.u16SourcePort == b.m_stThreadMsg.u16SourcePort && a.data() == b.data();
}

}  // namespace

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
  const bool pending = std::any_of(m_oPending.begin(), m_oPending.end(),
                                   [&](const MessagePtr& held) { return bSame(*held, *notice); });
  if (!pending) m_oPending.push_back(std::move(notice));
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
