#include "MessageQueue/Channels/BoostQueue.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <system_error>

#include "utils/Debug.h"
#include "utils/Mutex.h"

using boost::concurrent::queue_op_status;

namespace {

// Added on close: the descriptor stays readable however many receives follow.
constexpr uint64_t kClosedCount = uint64_t(1) << 40;

int makeEventFd() {
  const int fd = ::eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

BoostQueue::BoostQueue(unsigned capacity) : m_oQueue(capacity), m_oWakeup(makeEventFd()) {}

// The decisions are taken under the mutex, the system calls after it: a
// poller woken by the write then never waits for the lock. A read decided
// before its unit's write landed waits for that write, which is under way.
void BoostQueue::vCountIn() {
  bool write = false;
  {
    MutexLock lock(m_oCountMutex);
    // At or below 0 a receiver has taken this message already.
    write = ++m_i64Counted > 0 && m_bPolled.load(std::memory_order_relaxed);
    m_bCountedWaiting.store(m_i64Counted > 0, std::memory_order_release);
  }
  if (write) {
    const uint64_t one = 1;
    // Only a counter at its maximum refuses, and that cannot be reached.
    (void)!::write(m_oWakeup.get(), &one, sizeof one);
  }
}

void BoostQueue::vCountOut() {
  bool read = false;
  {
    MutexLock lock(m_oCountMutex);
    read = m_i64Counted-- > 0 && m_bPolled.load(std::memory_order_relaxed);
    m_bCountedWaiting.store(m_i64Counted > 0, std::memory_order_release);
  }
  uint64_t value;
  while (read && ::read(m_oWakeup.get(), &value, sizeof value) < 0 && errno == EAGAIN) {
    pollfd pfd{m_oWakeup.get(), POLLIN, 0};
    (void)::poll(&pfd, 1, -1);
  }
}

void BoostQueue::vStartPolling() const {
  MutexLock lock(m_oCountMutex);
  if (m_bPolled.load(std::memory_order_relaxed)) return;
  uint64_t value = m_i64Counted > 0 ? static_cast<uint64_t>(m_i64Counted) : 0;
  if (m_bClosed) value += kClosedCount;
  if (value > 0) (void)!::write(m_oWakeup.get(), &value, sizeof value);
  m_bPolled.store(true, std::memory_order_release);
}

int BoostQueue::wakeupFd() const {
  if (!m_bPolled.load(std::memory_order_acquire)) vStartPolling();
  return m_oWakeup.get();
}

// Only a descriptor left at 0 may stop following the count: emptying it would
// cost the reads the pause is meant to save. A read of this receiver that waits
// for its unit cannot be under way: the receiver is the caller.
void BoostQueue::pausePolling() {
  if (!m_bPolled.load(std::memory_order_relaxed)) return;
  MutexLock lock(m_oCountMutex);
  if (m_i64Counted <= 0 && !m_bClosed) m_bPolled.store(false, std::memory_order_relaxed);
}

bool BoostQueue::hasMessage() const { return m_bCountedWaiting.load(std::memory_order_acquire); }

void BoostQueue::sendMessage(MessagePtr& message) {
  if (!message) return;
  queue_op_status status;
  try {
    // Moves out of `message` only once there is room.
    status = m_oQueue.wait_push_back(boost::move(message));
  } catch (const boost::concurrent::sync_queue_is_closed&) {
    status = queue_op_status::closed;  // closed while waiting for room
  }
  if (status == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed");
  else
    vCountIn();
}

bool BoostQueue::trySendMessage(MessagePtr& message) {
  if (!message) return true;
  const queue_op_status status = m_oQueue.try_push_back(boost::move(message));
  if (status == queue_op_status::success) {
    vCountIn();
    return true;
  }
  if (status == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed");
  return false;
}

MessagePtr BoostQueue::receiveMessageNonBlocking() {
  MessagePtr message;
  const queue_op_status status = m_oQueue.try_pull_front(message);
  if (status == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:54] Queue closed");
  if (message) vCountOut();
  return message;
}

MessagePtr BoostQueue::receiveMessageBlocking() {
  MessagePtr message;
  if (m_oQueue.wait_pull_front(message) == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed");
  if (message) vCountOut();
  return message;
}

MessagePtr BoostQueue::receiveMessageFor(std::chrono::microseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    MessagePtr message;
    const queue_op_status status = m_oQueue.try_pull_front(message);
    if (message) {
      vCountOut();
      return message;
    }
    if (status == queue_op_status::closed) return message;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Round up so that a sub-millisecond rest still waits instead of spinning.
    const int ms = left.count() < 0 ? -1 : static_cast<int>(left.count()) + 1;
    if (ms < 0) return message;
    pollfd pfd{wakeupFd(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, ms);
    if (ready == 0 && Clock::now() >= deadline) return message;
  }
}

void BoostQueue::close() {
  m_oQueue.close();
  MutexLock lock(m_oCountMutex);
  m_bClosed = true;
  if (m_bPolled.load(std::memory_order_relaxed)) {
    (void)!::write(m_oWakeup.get(), &kClosedCount, sizeof kClosedCount);
  }
}
