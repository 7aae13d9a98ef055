#pragma once
// The inbox of a thread: a bounded FIFO of messages. Senders block while it is full,
// its receiver while it is empty; once closed it refuses messages and never blocks,
// but still hands out what was queued.
//
// Beside the queue an eventfd in semaphore mode counts the queued messages, so a
// worker can poll() it together with its sockets: it is readable exactly while a
// counted message waits (a message is counted just after its push).

#include <boost/thread/concurrent_queues/sync_bounded_queue.hpp>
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
  int wakeupFd() const override { return m_oWakeup.get(); }
  void close() override;

 private:
  void vCountIn();
  void vCountOut();

  // Locked internally; its destruction frees the messages still queued.
  boost::concurrent::sync_bounded_queue<MessagePtr> m_oQueue;
  const UniqueFd m_oWakeup;  // eventfd; written and read only under m_oCountMutex
  Mutex m_oCountMutex;
  // Messages received before their sender counted them.
  uint64_t m_u64Owed GUARDED_BY(m_oCountMutex) = 0;
};
