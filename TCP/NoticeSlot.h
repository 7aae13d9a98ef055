#pragma once
// The unsolicited notices (Project_Changed, Device_Disconnected) on their way to
// a TCP command server, beside its bounded inbox: a slot per server that never
// fills, so that no notice is lost to an inbox full of requests' replies. Each
// notice is kept, even one identical to a pending one: two loads of the same
// project are two changes to a client that counts them. Posting never waits for
// the server (its senders may hold the data tree): it wakes the server's pause.
// Safe for any thread.

#include <deque>

#include "MessageQueue/Message.h"
#include "runtime/GlobalSemaphores.h"
#include "utils/Mutex.h"

class WorkerWake;

class NoticeSlot {
 public:
  NoticeSlot() = default;
  NoticeSlot(const NoticeSlot&) = delete;
  NoticeSlot& operator=(const NoticeSlot&) = delete;

  // The server that takes the notices, woken by each one; while none is there a
  // notice has nobody to go to and is dropped.
  void vAttach(WorkerWake& wake);
  // When `wake` is the attached server's: detaches it and drops what is pending.
  void vDetach(WorkerWake& wake);
  // Takes the notice over.
  void vPost(MessagePtr notice);
  // The oldest pending notice, or empty.
  MessagePtr take();
  bool bPending() const;

 private:
  // Innermost: posted with the tree (and the report) held, nothing taken under it.
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  std::deque<MessagePtr> m_oPending GUARDED_BY(m_oMutex);
  WorkerWake* m_poWake GUARDED_BY(m_oMutex) = nullptr;
};
