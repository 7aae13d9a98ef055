/*
 * Chooses at each chance between a real spin and a single look, from how earlier spins went.
 */
#include "MessageQueue/Channels/AdaptiveSpin.h"

#include <algorithm>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/SpinForMessage.h"

bool AdaptiveSpin::spin(Channel& channel) {
  if (m_u32Skip > 0) {
    --m_u32Skip;
    return channel.hasMessage();
  }
  std::chrono::nanoseconds took{0};
  const bool found = spinForMessage(channel, m_oLongest, &took);
  if (found && took <= m_oWorth) {
    m_u32Backoff = 0;
    return true;
  }
  // Misses in a row skip 1, 2, 4 and so on up to 64 chances; a message found too late counts as
  // one, yet is still reported.
  m_u32Backoff = std::min(kMostSkipped, std::max(1u, 2 * m_u32Backoff));
  m_u32Skip = m_u32Backoff;
  return found;
}
