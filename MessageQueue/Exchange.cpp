/*
 * Maps thread ids to weakly held channels under one mutex; senders get a strong pointer and use it
 * after the lock is released.
 */
#include "MessageQueue/Exchange.h"

#include "utils/Debug.h"
#include "utils/Mutex.h"

std::shared_ptr<Exchange> g_exchange;

bool Exchange::bind(EnumThreadID id, const std::shared_ptr<Channel>& channel) {
  RecursiveMutexLock lock(m_oMutex);
  // An entry whose channel has died still occupies its id until unbind().
  if (!m_oChannels.emplace(id, channel).second) {
    debugPrintf("[Error][MessageQueue/Exchange:24]  Key (%s) already exists.", toStringEThread(id));
    return false;
  }
  return true;
}

void Exchange::unbind(EnumThreadID id) {
  RecursiveMutexLock lock(m_oMutex);
  if (m_oChannels.erase(id) == 0)
    debugPrintf("[Error][MessageQueue/Exchange:34]  Key (%s) not found.", toStringEThread(id));
}

std::shared_ptr<Channel> Exchange::findChannel(EnumThreadID id) {
  RecursiveMutexLock lock(m_oMutex);
  const auto it = m_oChannels.find(id);
  if (it == m_oChannels.end()) {
    debugPrintf("[Error][MessageQueue/Exchange:46] No channel for thread ID (%s) found.",
                toStringEThread(id));
    return nullptr;
  }
  // Empty if the owner has let go; otherwise the result keeps the channel alive while the caller
  // uses it.
  return it->second.lock();
}
