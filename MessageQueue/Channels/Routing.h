#pragma once
// Outer layer of a thread channel: advances the route of what its thread sends and
// checks that what it receives was meant for its thread.

#include <memory>

#include "MessageQueue/Channels/Channel.h"

class Routing : public Channel {
 public:
  Routing(EnumThreadID id, std::shared_ptr<Channel> inner);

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
  // Both fixed after construction.
  const std::shared_ptr<Channel> m_poInner;
  const EnumThreadID m_eId;
};
