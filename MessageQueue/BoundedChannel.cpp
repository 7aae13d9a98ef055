/*
 * Takes a credit by compare-and-swap, then tries the channel without waiting; a refused message
 * gives its credit back through replyReceived(), the same path a receiver's notice uses.
 */
#include "MessageQueue/BoundedChannel.h"

#include "MessageQueue/Channels/Channel.h"

BoundedChannel::BoundedChannel(std::shared_ptr<Channel> channel, uint32_t capacity)
    : m_poChannel(std::move(channel)),
      m_u32Credits(capacity),
      m_u32Capacity(capacity),
      m_u32Sent(0),
      m_u32Dropped(0) {}

// Only a snapshot: another sender may take the last credit before the caller acts on it.
bool BoundedChannel::canSendMessage() const { return m_u32Credits.load() != 0; }

bool BoundedChannel::sendOrDiscardMessage(MessagePtr& message) {
  uint32_t credits = m_u32Credits.load();
  // A failed exchange reloads `credits`, so zero is tested again before each attempt and the
  // counter cannot wrap below 0.
  do {
    if (credits == 0) {
      m_u32Dropped.fetch_add(1);
      message.reset();
      return false;
    }
  } while (!m_u32Credits.compare_exchange_weak(credits, credits - 1));
  if (!m_poChannel->trySendMessage(message)) {
    // A full or closed inbox: no receiver will return this credit.
    replyReceived();
    m_u32Dropped.fetch_add(1);
    message.reset();
    return false;
  }
  m_u32Sent.fetch_add(1);
  return true;
}

void BoundedChannel::notifyDiscarded() { m_u32Dropped.fetch_add(1); }

void BoundedChannel::replyReceived() {
  uint32_t credits = m_u32Credits.load();
  while (credits < m_u32Capacity && !m_u32Credits.compare_exchange_weak(credits, credits + 1)) {
  }
}

BoundedChannelStats BoundedChannel::stats() const {
  return {m_u32Credits.load(), m_u32Capacity, m_u32Sent.load(), m_u32Dropped.load()};
}
