#pragma once
// A credit-limited sender in front of a channel: each message costs a credit, the
// receiver's feedback notice returns it, and a message without credit is dropped and
// counted. A send never waits for room at the next hop: its senders (the run engine,
// the message agent) may hold the data tree that the receiver waits for. Safe for any
// number of sending and returning threads.

#include <atomic>
#include <cstdint>
#include <memory>

#include "MessageQueue/Message.h"

class Channel;

constexpr uint32_t BOUNDED_CHANNEL_DEFAULT_SIZE = 5;

struct BoundedChannelStats {
  uint32_t credits;
  uint32_t capacity;
  uint32_t sent;
  uint32_t dropped;
};

class BoundedChannel {
 public:
  BoundedChannel(std::shared_ptr<Channel> channel, uint32_t capacity);

  bool canSendMessage() const;
  // Sends when a credit is left and the next hop has room at once (true); otherwise
  // deletes the message and counts it, and a credit taken for it comes back.
  bool sendOrDiscardMessage(MessagePtr& message);
  bool sendMessage(MessagePtr& message) { return sendOrDiscardMessage(message); }
  // For senders that test canSendMessage() and discard on their own.
  void notifyDiscarded();
  // One credit back; surplus returns are ignored.
  void replyReceived();
  BoundedChannelStats stats() const;

 private:
  const std::shared_ptr<Channel> m_poChannel;
  std::atomic<uint32_t> m_u32Credits;  // atomic; never above m_u32Capacity
  const uint32_t m_u32Capacity;
  std::atomic<uint32_t> m_u32Sent;     // atomic
  std::atomic<uint32_t> m_u32Dropped;  // atomic
};
