/*
 * Routes a notice to one of two slots by its next hop.
 */
#include "TCP/NoticeSlots.h"

#include <utility>

NoticeSlot* NoticeSlots::slotOf(EnumThreadID server) {
  switch (server) {
    case E_THREAD_TCP:
      return &m_oCommand;
    case E_THREAD_TCP_MULTI:
      return &m_oReadOnly;
    default:
      return nullptr;
  }
}

bool NoticeSlots::bPost(MessagePtr& notice) {
  if (!notice) return false;
  NoticeSlot* slot = slotOf(notice->nextDestination());
  if (slot == nullptr) return false;
  // The result is true even when the slot has no server attached and drops the notice.
  slot->vPost(std::move(notice));
  return true;
}
