#pragma once
// Both command servers' notice slots, read by a test in place of the servers.
// `slots` outlives this.

#include <string>

#include "TCP/NoticeSlot.h"
#include "TCP/NoticeSlots.h"
#include "TCP/WorkerWake.h"

class NoticeReader {
 public:
  explicit NoticeReader(NoticeSlots& slots) : m_oSlots(slots) {
    for (EnumThreadID server : kServers) m_oSlots.slotOf(server)->vAttach(m_oWake);
  }
  ~NoticeReader() {
    for (EnumThreadID server : kServers) m_oSlots.slotOf(server)->vDetach(m_oWake);
  }
  NoticeReader(const NoticeReader&) = delete;
  NoticeReader& operator=(const NoticeReader&) = delete;

  MessagePtr take(EnumThreadID server) { return m_oSlots.slotOf(server)->take(); }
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
  NoticeSlots& m_oSlots;
  WorkerWake m_oWake;
};
