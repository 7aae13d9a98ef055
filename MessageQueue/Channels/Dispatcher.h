#pragma once
// Middle layer of a thread channel: delivers sent messages to the inbox of their
// current hop and receives from the thread's own inbox, which it registers.

#include <memory>

#include "MessageQueue/Channels/Channel.h"

class Exchange;

class Dispatcher : public Channel {
 public:
  Dispatcher(std::shared_ptr<Exchange> exchange, EnumThreadID id, std::shared_ptr<Channel> inbox);
  // Unregisters the id and closes the inbox, so senders blocked on it wake up.
  ~Dispatcher() override;

  void sendMessage(MessagePtr& message) override;
  MessagePtr receiveMessageNonBlocking() override;
  MessagePtr receiveMessageBlocking() override;
  MessagePtr receiveMessageFor(std::chrono::microseconds timeout) override;
  bool trySendMessage(MessagePtr& message) override;
  int wakeupFd() const override;
  void pausePolling() override;
  bool hasMessage() const override;
  void close() override;

 private:
  // All fixed after construction.
  const std::shared_ptr<Exchange> m_poExchange;
  const EnumThreadID m_eId;
  const std::shared_ptr<Channel> m_poInbox;
  const bool m_bBound;  // false when the id was taken: then the binding is not ours to remove
};
