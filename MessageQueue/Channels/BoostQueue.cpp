#include "MessageQueue/Channels/BoostQueue.h"

#include "utils/Debug.h"

using boost::concurrent::queue_op_status;

BoostQueue::BoostQueue(unsigned capacity) : m_oQueue(capacity) {}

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
}

MessagePtr BoostQueue::receiveMessageNonBlocking() {
  MessagePtr message;
  if (m_oQueue.try_pull_front(message) == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:54] Queue closed");
  return message;
}

MessagePtr BoostQueue::receiveMessageBlocking() {
  MessagePtr message;
  if (m_oQueue.wait_pull_front(message) == queue_op_status::closed)
    debugPrintf("[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed");
  return message;
}

void BoostQueue::close() { m_oQueue.close(); }
