/*
 * Wraps another channel: a message gets its route advanced on the way in and its destination
 * checked on the way out, both against this thread's id. All other calls pass straight through.
 */
#include "MessageQueue/Channels/Routing.h"

Routing::Routing(EnumThreadID id, std::shared_ptr<Channel> inner)
    : m_poInner(std::move(inner)), m_eId(id) {}

void Routing::sendMessage(MessagePtr& message) {
  if (!message) return;
  // Must precede the inner send, since the Dispatcher below picks the inbox by the message's
  // current destination.
  message->prepareForSending(m_eId);
  m_poInner->sendMessage(message);
}

bool Routing::trySendMessage(MessagePtr& message) {
  if (!message) return true;
  message->prepareForSending(m_eId);
  return m_poInner->trySendMessage(message);
}

MessagePtr Routing::receiveMessageFor(std::chrono::microseconds timeout) {
  MessagePtr message = m_poInner->receiveMessageFor(timeout);
  // An empty pointer means timeout or closed channel, so there is no destination to check.
  if (message) message->assertDestination(m_eId);
  return message;
}

int Routing::wakeupFd() const { return m_poInner->wakeupFd(); }

void Routing::pausePolling() { m_poInner->pausePolling(); }

bool Routing::hasMessage() const { return m_poInner->hasMessage(); }

MessagePtr Routing::receiveMessageNonBlocking() {
  MessagePtr message = m_poInner->receiveMessageNonBlocking();
  if (message) message->assertDestination(m_eId);
  return message;
}

MessagePtr Routing::receiveMessageBlocking() {
  MessagePtr message = m_poInner->receiveMessageBlocking();
  if (message) message->assertDestination(m_eId);
  return message;
}

void Routing::close() { m_poInner->close(); }
