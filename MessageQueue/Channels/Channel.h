#pragma once
// A thread's message channel: send advances the route and queues the message at the
// next hop; receive takes the next message addressed to the owner. Safe for any thread.

#include <chrono>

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
  // Waits at most `timeout` for the next message; empty when none came in time or
  // the channel is closed and empty.
  virtual MessagePtr receiveMessageFor(std::chrono::microseconds timeout) {
    (void)timeout;
    return receiveMessageNonBlocking();
  }
  // Sends only when the next hop has room at once; otherwise the message stays with
  // the caller (its route already advanced) and false is returned.
  virtual bool trySendMessage(MessagePtr& message) {
    sendMessage(message);
    return !message;
  }
  // A descriptor that polls readable while a message waits in this channel's inbox
  // or once it is closed; -1 when the channel has none. Only for poll(): receiving
  // keeps it up to date.
  virtual int wakeupFd() const { return -1; }
  // The owner looks at hasMessage() for a while instead of polling: senders need not
  // signal the descriptor until wakeupFd() is asked for again.
  virtual void pausePolling() {}
  // Whether a message waits; costs no lock, so it may be asked in a short busy wait.
  virtual bool hasMessage() const { return false; }
  // Wakes every blocked sender and receiver; the channel stays closed.
  virtual void close() = 0;
  virtual ~Channel() = default;
};
