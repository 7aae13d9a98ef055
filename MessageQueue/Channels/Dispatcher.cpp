/*
 * Looks up the inbox of a message's current destination in the exchange for each send, while
 * everything on the receiving side goes straight to the thread's own inbox. The binding lasts from
 * constructor to destructor.
 */
#include "MessageQueue/Channels/Dispatcher.h"

#include "MessageQueue/Exchange.h"
#include "utils/Debug.h"

// m_bBound must stay declared last: its initializer binds with the three members before it.
Dispatcher::Dispatcher(std::shared_ptr<Exchange> exchange, EnumThreadID id,
                       std::shared_ptr<Channel> inbox)
    : m_poExchange(std::move(exchange)),
      m_eId(id),
      m_poInbox(std::move(inbox)),
      m_bBound(m_poExchange->bind(m_eId, m_poInbox)) {}

// Unbinding comes first, so no new sender finds the inbox; one that found it earlier still holds
// it and meets a closed channel.
Dispatcher::~Dispatcher() {
  if (m_bBound) m_poExchange->unbind(m_eId);
  m_poInbox->close();
}

void Dispatcher::sendMessage(MessagePtr& message) {
  if (!message) return;
  // `target` keeps the inbox alive during a send that may block, and the exchange's lock is
  // already released by then.
  if (const std::shared_ptr<Channel> target = m_poExchange->findChannel(message->currentDestination())) {
    target->sendMessage(message);
    return;
  }
  debugPrintf("[Error][MessageQueue/Channels/Dispatcher:27] [%s] Send failed, no channel found",
              Message::pcGetThreadName(m_eId));
  message->vPrintMsg();
  message.reset();
}

bool Dispatcher::trySendMessage(MessagePtr& message) {
  if (!message) return true;
  if (const std::shared_ptr<Channel> target = m_poExchange->findChannel(message->currentDestination()))
    return target->trySendMessage(message);
  debugPrintf("[Error][MessageQueue/Channels/Dispatcher:27] [%s] Send failed, no channel found",
              Message::pcGetThreadName(m_eId));
  message->vPrintMsg();
  message.reset();
  // True although nothing was delivered: false would tell the caller that it still holds the
  // message.
  return true;
}

MessagePtr Dispatcher::receiveMessageFor(std::chrono::microseconds timeout) {
  return m_poInbox->receiveMessageFor(timeout);
}

int Dispatcher::wakeupFd() const { return m_poInbox->wakeupFd(); }

void Dispatcher::pausePolling() { m_poInbox->pausePolling(); }

bool Dispatcher::hasMessage() const { return m_poInbox->hasMessage(); }

MessagePtr Dispatcher::receiveMessageNonBlocking() { return m_poInbox->receiveMessageNonBlocking(); }

MessagePtr Dispatcher::receiveMessageBlocking() { return m_poInbox->receiveMessageBlocking(); }

void Dispatcher::close() { m_poInbox->close(); }
