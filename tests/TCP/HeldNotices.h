#pragma once
// Both command servers' notice slots, held by a test in place of the servers.

#include <string>

#include "TCP/NoticeSlot.h"
#include "TCP/WorkerWake.h"

class HeldNotices {
 public:
  HeldNotices() {
    for (EnumThreadID server : kServers) poNoticeSlotOf(server)->vAttach(m_oWake);
  }
  ~HeldNotices() {
    for (EnumThreadID server : kServers) poNoticeSlotOf(server)->vDetach(m_oWake);
  }
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;

  MessagePtr take(EnumThreadID server) { return poNoticeSlotOf(server)->take(); }
  // How many were pending; `last` gets the payload of the last.
  int drain(EnumThreadID server, std::string* last = nullptr) {
    int count = 0;
    while (MessagePtr m = take(server)) {
      ++count;
      if (last != nullptr) *last = m->getDataString();
    }
    return count;
  }
  WorkerWake& wake() { return m_oWake; }

 private:
  static constexpr EnumThreadID kServers[] = {E_THREAD_TCP, E_THREAD_TCP_MULTI};
  WorkerWake m_oWake;
};
