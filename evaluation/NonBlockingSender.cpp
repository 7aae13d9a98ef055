/*
 * Delivers messages over a channel without blocking, keeping refused ones in a single queue. Order
 * holds per hop, not overall. Both send() and flush() read the next hop from the message's route,
 * so bTrySend() must leave a refused message's route unchanged.
 */
#include "evaluation/NonBlockingSender.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "MessageQueue/Channels/Channel.h"

NonBlockingSender::NonBlockingSender(std::shared_ptr<Channel> channel)
    : m_poChannel(std::move(channel)) {}

bool NonBlockingSender::bWaitsFor(EnumThreadID hop) const {
  return std::any_of(m_oWaiting.begin(), m_oWaiting.end(),
                     [hop](const MessagePtr& m) { return m->nextDestination() == hop; });
}

bool NonBlockingSender::bTrySend(MessagePtr& message) {
  if (m_poChannel->trySendMessage(message)) return true;
  // The refused send advanced the route: step back, so the retry advances it once.
  --message->m_stThreadMsg.destIndex;
  return false;
}

void NonBlockingSender::send(MessagePtr& message) {
  if (!message) return;
  if (!bWaitsFor(message->nextDestination()) && bTrySend(message)) return;
  m_oWaiting.push_back(std::move(message));
}

bool NonBlockingSender::flush() {
  std::vector<EnumThreadID> full;  // hops that refused in this flush: later ones wait
  // With A1, B1 and A2 waiting and hop A full, B1 still leaves, while A2 is not even tried and so
  // cannot overtake A1.
  for (auto it = m_oWaiting.begin(); it != m_oWaiting.end();) {
    const EnumThreadID hop = (*it)->nextDestination();
    if (std::find(full.begin(), full.end(), hop) == full.end() && bTrySend(*it)) {
      it = m_oWaiting.erase(it);
      continue;
    }
    full.push_back(hop);
    ++it;
  }
  return m_oWaiting.empty();
}
