#pragma once
// The inbox of a thread: a bounded FIFO of messages. Senders block while it is full,
// its receiver while it is empty; once closed it refuses messages and never blocks,
// but still hands out what was queued.

#include <boost/thread/concurrent_queues/sync_bounded_queue.hpp>

#include "MessageQueue/Channels/Channel.h"

class BoostQueue : public Channel {
 public:
  static constexpr unsigned DEFAULT_CAPACITY = 20;

  explicit BoostQueue(unsigned capacity);

  void sendMessage(MessagePtr& message) override;
  MessagePtr receiveMessageNonBlocking() override;
  MessagePtr receiveMessageBlocking() override;
  void close() override;

 private:
  // Locked internally; its destruction frees the messages still queued.
  boost::concurrent::sync_bounded_queue<MessagePtr> m_oQueue;
};
