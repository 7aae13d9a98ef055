#pragma once
// A thread's message channel: send advances the route and queues the message at the
// next hop; receive takes the next message addressed to the owner. Safe for any thread.

#include "MessageQueue/Message.h"

class Channel {
 public:
  // Takes the message over (the pointer is empty afterwards) or, when it cannot be
  // delivered, leaves it with the caller.
  virtual void sendMessage(MessagePtr& message) = 0;
  // The next message, or an empty pointer when none is waiting.
  virtual MessagePtr receiveMessageNonBlocking() = 0;
  // Waits for the next message; an empty pointer once the channel is closed and empty.
  virtual MessagePtr receiveMessageBlocking() = 0;
  // Wakes every blocked sender and receiver; the channel stays closed.
  virtual void close() = 0;
  virtual ~Channel() = default;
};
