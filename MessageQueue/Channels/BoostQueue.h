#pragma once
// The inbox of a thread: a bounded FIFO of messages. Senders block while it is full,
// its receiver while it is empty; once closed it refuses messages and never blocks,
// but still hands out what was queued.
//
// Beside the queue an eventfd in semaphore mode counts the queued messages, so a
// worker can poll() it together with its sockets: it is readable exactly while a
// counted message waits (a message is counted just after its push). The count
// reaches the eventfd only once somebody asked for it (wakeupFd(), a timed
// receive): a thread that only blocks on its queue costs no system call per
// message for a descriptor nobody polls. A poller that looks at hasMessage()
// for a while instead (pausePolling()) stops the count reaching the descriptor
// until it asks for wakeupFd() again.

#include <boost/thread/concurrent_queues/sync_bounded_queue.hpp>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "MessageQueue/Channels/Channel.h"
#include "utils/Mutex.h"
#include "utils/UniqueFd.h"

class BoostQueue : public Channel {
 public:
  static constexpr unsigned DEFAULT_CAPACITY = 20;

  // Throws std::system_error when no eventfd can be made.
  explicit BoostQueue(unsigned capacity);

  void sendMessage(MessagePtr& message) override;
  bool trySendMessage(MessagePtr& message) override;
  MessagePtr receiveMessageNonBlocking() override;
  MessagePtr receiveMessageBlocking() override;
  MessagePtr receiveMessageFor(std::chrono::microseconds timeout) override;
  int wakeupFd() const override;
  void pausePolling() override;
  bool hasMessage() const override;
  void close() override;

 private:
  void vCountIn();
  void vCountOut();
  // From now on the count is kept in the eventfd too (what is queued included).
  void vStartPolling() const;

  // Locked internally; its destruction frees the messages still queued.
  boost::concurrent::sync_bounded_queue<MessagePtr> m_oQueue;
  const UniqueFd m_oWakeup;  // eventfd; written and read only under m_oCountMutex
  mutable Mutex m_oCountMutex;
  // Messages counted in less messages received: below 0 while receivers took
  // messages that their senders did not count yet.
  int64_t m_i64Counted GUARDED_BY(m_oCountMutex) = 0;
  bool m_bClosed GUARDED_BY(m_oCountMutex) = false;
  // Changed only under m_oCountMutex; read without it only to skip taking it.
  mutable std::atomic<bool> m_bPolled{false};
  // m_i64Counted > 0, stored under m_oCountMutex, for hasMessage() to read without it.
  std::atomic<bool> m_bCountedWaiting{false};
};
