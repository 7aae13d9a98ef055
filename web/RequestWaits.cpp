/*
 * Each channel is registered and closed under one mutex, so a call racing with shutdown either has
 * its channel in the set when close() walks it, or finds m_bClosed set and gets null.
 */
#include "web/RequestWaits.h"

#include <utility>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"

std::shared_ptr<Channel> RequestWaits::open(const std::shared_ptr<Exchange>& exchange) {
  MutexLock lock(m_oMutex);
  if (m_bClosed || !exchange) return nullptr;
  std::shared_ptr<Channel> channel = createAnonymousBoostChannel(exchange);
  m_oWaiting.insert(channel);
  return channel;
}

void RequestWaits::release(const std::shared_ptr<Channel>& channel) {
  MutexLock lock(m_oMutex);
  m_oWaiting.erase(channel);
}

void RequestWaits::close() {
  MutexLock lock(m_oMutex);
  m_bClosed = true;
  // The closed channels stay in the set; each caller removes its own through release(), which has
  // to wait for this lock, so the set does not change during the loop.
  for (const std::shared_ptr<Channel>& channel : m_oWaiting) channel->close();
}

void RequestWaits::reopen() {
  MutexLock lock(m_oMutex);
  m_bClosed = false;
}

std::chrono::milliseconds RequestWaits::timeout() const {
  MutexLock lock(m_oMutex);
  return m_oTimeout;
}

void RequestWaits::setTimeout(std::chrono::milliseconds timeout) {
  MutexLock lock(m_oMutex);
  m_oTimeout = timeout;
}

RequestWaits& requestWaits() {
  static RequestWaits waits;
  return waits;
}

namespace {

Mutex s_oCounterMutex;
std::function<int()> s_oCounter GUARDED_BY(s_oCounterMutex);

}  // namespace

void vSetDownloadCounter(std::function<int()> counter) {
  MutexLock lock(s_oCounterMutex);
  s_oCounter = std::move(counter);
}

int s32GetDownloadCounter() {
  MutexLock lock(s_oCounterMutex);
  // The counter runs under the lock, so once vSetDownloadCounter() returns, the previous counter
  // is no longer running.
  return s_oCounter ? s_oCounter() : 0;
}
