#include "MessageQueue/Channels/BoostQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "../CapturedLog.h"

namespace {

using namespace std::chrono_literals;

MessagePtr messageWithParam(uint32_t param) {
  MessagePtr m(new Message());
  m->m_stThreadMsg.u32MsgParam = param;
  return m;
}

void fill(BoostQueue& q, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    MessagePtr m = messageWithParam(i);
    q.sendMessage(m);
    ASSERT_FALSE(m);
  }
}

TEST(BoostQueue, HandsOutInOrderAndEmptyWhenNothingWaits) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  fill(q, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    MessagePtr m = i == 1 ? q.receiveMessageBlocking() : q.receiveMessageNonBlocking();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->m_stThreadMsg.u32MsgParam, i);
  }
  CapturedLog log;
  EXPECT_FALSE(q.receiveMessageNonBlocking());
  EXPECT_EQ(log.text(), "");  // open and empty: no warning
}

TEST(BoostQueue, TwentyFirstSendBlocksUntilOneIsReceived) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  fill(q, 20);
  auto sender = std::async(std::launch::async, [&q] {
    MessagePtr m = messageWithParam(20);
    q.sendMessage(m);
    return !m;
  });
  EXPECT_EQ(sender.wait_for(200ms), std::future_status::timeout);
  MessagePtr first = q.receiveMessageBlocking();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->m_stThreadMsg.u32MsgParam, 0u);
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(sender.get());
  for (uint32_t i = 1; i <= 20; ++i) EXPECT_EQ(q.receiveMessageNonBlocking()->m_stThreadMsg.u32MsgParam, i);
}

TEST(BoostQueue, CloseWakesABlockedReceiverWithNothing) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  CapturedLog log;
  auto receiver = std::async(std::launch::async, [&q] { return q.receiveMessageBlocking(); });
  EXPECT_EQ(receiver.wait_for(100ms), std::future_status::timeout);
  q.close();
  ASSERT_EQ(receiver.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(receiver.get());
  EXPECT_EQ(log.text(), "[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed\n");
}

TEST(BoostQueue, CloseWakesABlockedSenderAndLeavesItTheMessage) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  fill(q, 20);
  CapturedLog log;
  auto sender = std::async(std::launch::async, [&q] {
    MessagePtr m = messageWithParam(99);
    q.sendMessage(m);
    return m;
  });
  EXPECT_EQ(sender.wait_for(100ms), std::future_status::timeout);
  q.close();
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  MessagePtr returned = sender.get();
  ASSERT_TRUE(returned);
  EXPECT_EQ(returned->m_stThreadMsg.u32MsgParam, 99u);
  EXPECT_EQ(log.text(), "[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed\n");
}

TEST(BoostQueue, ClosedQueueRefusesButStillHandsOutWhatWasQueued) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  fill(q, 2);
  q.close();
  CapturedLog log;
  MessagePtr late = messageWithParam(7);
  q.sendMessage(late);
  EXPECT_TRUE(late);
  EXPECT_EQ(q.receiveMessageBlocking()->m_stThreadMsg.u32MsgParam, 0u);
  EXPECT_EQ(q.receiveMessageNonBlocking()->m_stThreadMsg.u32MsgParam, 1u);
  EXPECT_FALSE(q.receiveMessageNonBlocking());
  EXPECT_FALSE(q.receiveMessageBlocking());
  EXPECT_EQ(log.text(),
            "[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed\n"
            "[Warning][MessageQueue/Channels/BoostQueue:54] Queue closed\n"
            "[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed\n");
}

TEST(BoostQueue, EmptyPointerIsIgnored) {
  BoostQueue q(1);
  MessagePtr none;
  q.sendMessage(none);
  EXPECT_FALSE(q.receiveMessageNonBlocking());
}

TEST(BoostQueue, DestructionFreesQueuedMessages) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
    MessagePtr m(new Message());
    m->m_oAttachment = token;
    token.reset();
    q.sendMessage(m);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
