#pragma once
// Sends that never wait for a full inbox. A thread that another thread may be
// waiting on (for a reply, or in a blocking send to it) must not block on that
// thread's inbox: what the next hop cannot take at once waits here and is sent
// by a later flush(), in the order it was given for each hop. Only its owner's
// thread uses it.

#include <deque>
#include <memory>

#include "MessageQueue/Message.h"

class Channel;

class NonBlockingSender {
 public:
  explicit NonBlockingSender(std::shared_ptr<Channel> channel);

  // Takes the message over: sent at once when its next hop has room and nothing
  // waits for that hop before it, otherwise kept for flush().
  void send(MessagePtr& message);
  // Retries the kept messages, oldest first per hop; true when none is left.
  bool flush();
  bool empty() const { return m_oWaiting.empty(); }
  size_t waiting() const { return m_oWaiting.size(); }

 private:
  bool bWaitsFor(EnumThreadID hop) const;
  // False and the message kept (its route as before) when the hop is full.
  bool bTrySend(MessagePtr& message);

  const std::shared_ptr<Channel> m_poChannel;
  std::deque<MessagePtr> m_oWaiting;  // oldest first; each with its route not yet advanced
};
