#pragma once
// The notice slots of the two command servers (E_THREAD_TCP, E_THREAD_TCP_MULTI),
// built by the start-up before the servers and the evaluation side that post to
// them, and outliving both. Safe for any thread.

#include "MessageQueue/Message.h"
#include "TCP/NoticeSlot.h"

class NoticeSlots {
 public:
  NoticeSlots() = default;
  NoticeSlots(const NoticeSlots&) = delete;
  NoticeSlots& operator=(const NoticeSlots&) = delete;

  // The slot of a command server; null for any other thread.
  NoticeSlot* slotOf(EnumThreadID server);
  // The notice into the slot of the server it is addressed to (its next hop);
  // false, with the notice left to the caller, when that is no command server.
  bool bPost(MessagePtr& notice);

 private:
  NoticeSlot m_oCommand;
  NoticeSlot m_oReadOnly;
};
