/*
 * Pins down how BoostQueue behaves for its senders, its receiver and a poller of its descriptor:
 * order, blocking at capacity, closing, and a descriptor that agrees with the number of waiting
 * messages. Messages carry a serial number in u32MsgParam, by which the tests see which one came
 * out. After a send, an empty pointer means the queue took the message and a filled one that it
 * was refused. Tests with threads use time limits to tell a blocked call from one that returned.
 */
#include "MessageQueue/Channels/BoostQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <poll.h>
#include <memory>

#include "../CapturedLog.h"
#include "MessageQueue/Channels/SpinForMessage.h"

namespace {

using namespace std::chrono_literals;

MessagePtr messageWithParam(uint32_t param) {
  MessagePtr m(new Message());
  m->m_stThreadMsg.u32MsgParam = param;
  return m;
}

// Sends the numbers 0 to count - 1. It uses the blocking send, so count must not exceed the free
// room, or the test hangs with nobody receiving.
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
    // Mixes both ways of receiving to show that they draw on the same order.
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
  // Running into the timeout is the expected result: it shows the sender is still held up in its
  // send.
  EXPECT_EQ(sender.wait_for(200ms), std::future_status::timeout);
  MessagePtr first = q.receiveMessageBlocking();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->m_stThreadMsg.u32MsgParam, 0u);
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(sender.get());
  // The numbers 1 to 19 from the filling come first and the held-up 20 last, so a blocked send
  // joins the end of the queue.
  for (uint32_t i = 1; i <= 20; ++i) EXPECT_EQ(q.receiveMessageNonBlocking()->m_stThreadMsg.u32MsgParam, i);
}

TEST(BoostQueue, CloseWakesABlockedReceiverWithNothing) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  CapturedLog log;
  auto receiver = std::async(std::launch::async, [&q] { return q.receiveMessageBlocking(); });
  // Also gives the receiver time to fall asleep in the call, so that close() has someone to wake.
  EXPECT_EQ(receiver.wait_for(100ms), std::future_status::timeout);
  q.close();
  ASSERT_EQ(receiver.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(receiver.get());
  // The expected text includes the number printed in the prefix: 39 for a blocking receive, 24 for
  // a send, 54 for a non-blocking receive. A change that shifts these numbers in the queue's
  // warnings must update the tests too.
  EXPECT_EQ(log.text(), "[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed\n");
}

TEST(BoostQueue, CloseWakesABlockedSenderAndLeavesItTheMessage) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  fill(q, 20);
  CapturedLog log;
  auto sender = std::async(std::launch::async, [&q] {
    MessagePtr m = messageWithParam(99);
    q.sendMessage(m);
    // Hands back whatever the send left in the pointer, so the main thread can check that number
    // 99 was not lost.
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
  // One warning for each refusal, in call order: the send, the non-blocking receive, the blocking
  // one. The two receives that still found a message add none.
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
    // Leaves the message as the only owner of the token, so watch expires exactly when the message
    // is freed.
    token.reset();
    q.sendMessage(m);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}


bool readable(const BoostQueue& q) {
  // Asks the queue for the descriptor on each call, which also resumes a paused one. The timeout
  // of 0 makes poll() look once without waiting.
  pollfd pfd{q.wakeupFd(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
}

TEST(BoostQueue, WakeupFdIsReadableExactlyWhileAMessageWaits) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  EXPECT_FALSE(readable(q));
  fill(q, 2);
  EXPECT_TRUE(readable(q));
  EXPECT_TRUE(q.receiveMessageNonBlocking());
  EXPECT_TRUE(readable(q));
  // The second message leaves through the timed receive, so that path has to lower the
  // descriptor's count as well.
  EXPECT_TRUE(q.receiveMessageFor(0us));
  EXPECT_FALSE(readable(q));
  q.close();
  EXPECT_TRUE(readable(q));  // a closed channel never lets its poller sleep
}

// Polls the descriptor without resuming it, as a poller does after its pause.
bool signalled(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
}

TEST(BoostQueue, PausedDescriptorStaysQuietAndResumesWithTheCount) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  // Fetched before the pause, because asking the queue for it later would end the pause.
  const int fd = q.wakeupFd();
  q.pausePolling();
  EXPECT_FALSE(q.hasMessage());
  fill(q, 2);
  EXPECT_TRUE(q.hasMessage());
  EXPECT_FALSE(signalled(fd));  // no write for a descriptor nobody polls
  EXPECT_TRUE(readable(q));     // asking for it again counts what waits
  EXPECT_TRUE(q.receiveMessageNonBlocking());
  // Polling resumed with a count of 2; one message was taken, so one is still signalled.
  EXPECT_TRUE(signalled(fd));
  EXPECT_TRUE(q.receiveMessageNonBlocking());
  EXPECT_FALSE(signalled(fd));
  EXPECT_FALSE(q.hasMessage());
}

TEST(BoostQueue, PauseIsRefusedWhileTheDescriptorCountsAMessageOrTheQueueIsClosed) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  const int fd = q.wakeupFd();
  fill(q, 1);
  q.pausePolling();
  // The message was counted before the pause was asked for, so the signal stays until that message
  // is received.
  EXPECT_TRUE(signalled(fd));
  EXPECT_TRUE(q.receiveMessageNonBlocking());
  EXPECT_FALSE(signalled(fd));
  q.close();
  q.pausePolling();
  // After close() the pause must not silence the descriptor, or a poller would miss the end of the
  // queue.
  EXPECT_TRUE(signalled(fd));
}

// A receiver that looks for messages by turns and sleeps in poll() otherwise must
// never sleep through one: a lost signal shows as a poll that runs out.
TEST(BoostQueue, NoMessageIsMissedWhenTheReceiverSpinsAndPollsByTurns) {
  BoostQueue q(4);
  constexpr int kPerSender = 2000;
  std::vector<std::thread> senders;
  for (int s = 0; s < 3; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        MessagePtr m = messageWithParam(static_cast<uint32_t>(i));
        q.sendMessage(m);
        // Short rests let the queue run empty, so the receiver really gets to spin and poll.
        // Adding s staggers them: sender 0 rests at 0, 64 and so on, sender 1 at 63, 127 and so
        // on.
        if ((i + s) % 64 == 0) std::this_thread::sleep_for(100us);
      }
    });
  int received = 0;
  int pollsRunOut = 0;
  for (int turn = 0; received < 3 * kPerSender; ++turn) {
    if (q.receiveMessageNonBlocking()) {
      ++received;
      continue;
    }
    // Even turns spin first, odd ones go straight to poll(). A successful spin takes nothing; the
    // next pass receives the message.
    if (turn % 2 == 0 && spinForMessage(q, 20us)) continue;
    pollfd pfd{q.wakeupFd(), POLLIN, 0};
    // Ten seconds is far beyond the senders' rests of 100 microseconds, so a result of 0 means a
    // message waited without a signal.
    if (::poll(&pfd, 1, 10000) == 0) ++pollsRunOut;
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(pollsRunOut, 0);
  EXPECT_FALSE(readable(q));
  EXPECT_FALSE(q.hasMessage());
}

TEST(BoostQueue, TimedReceiveEndsWhenAMessageArrivesOrTheTimeIsUp) {
  BoostQueue q(BoostQueue::DEFAULT_CAPACITY);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.receiveMessageFor(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

  std::thread sender([&] {
    std::this_thread::sleep_for(10ms);
    MessagePtr m = messageWithParam(7);
    q.sendMessage(m);
  });
  start = std::chrono::steady_clock::now();
  MessagePtr m = q.receiveMessageFor(10s);
  sender.join();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->m_stThreadMsg.u32MsgParam, 7u);
  // Far below the limit of 10 s, so it was the message that ended the wait and not the clock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(BoostQueue, TrySendLeavesTheMessageWithTheCallerWhenFull) {
  BoostQueue q(2);
  fill(q, 2);
  MessagePtr m = messageWithParam(9);
  // Returns at once with the message kept, and the same pointer goes through below once a place is
  // free.
  EXPECT_FALSE(q.trySendMessage(m));
  EXPECT_TRUE(m);
  EXPECT_TRUE(q.receiveMessageNonBlocking());
  EXPECT_TRUE(q.trySendMessage(m));
  EXPECT_FALSE(m);
}

// Room is what decides: a receiver busy on the queue at the same moment does
// not turn a try into a refusal.
TEST(BoostQueue, TrySendWithRoomSucceedsWhileAReceiverPollsTheQueue) {
  BoostQueue q(20);
  std::atomic<bool> done{false};
  std::atomic<unsigned> received{0};
  std::thread receiver([&] {
    while (!done.load()) {
      if (q.receiveMessageNonBlocking()) received.fetch_add(1);
    }
    while (q.receiveMessageNonBlocking()) received.fetch_add(1);
  });
  constexpr unsigned kSends = 20000;
  unsigned refused = 0;
  unsigned sent = 0;
  for (unsigned i = 0; i < kSends; ++i) {
    // Never more than half the queue waits, so each try has room.
    while (sent - received.load() >= 10) std::this_thread::yield();
    MessagePtr m = messageWithParam(i);
    if (q.trySendMessage(m)) {
      ++sent;
    } else {
      ++refused;
    }
  }
  // Set only after the last try. The receiver then empties the queue once more before it ends,
  // which is why received can be compared with sent.
  done.store(true);
  receiver.join();
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(received.load(), sent);
}

TEST(BoostQueue, CountsStayExactUnderConcurrentSendersAndAReceiver) {
  // Four places for three senders keep the queue full much of the time, so sends block and resume
  // while the receiver counts down.
  BoostQueue q(4);
  constexpr int kPerSender = 2000;
  std::vector<std::thread> senders;
  for (int s = 0; s < 3; ++s)
    senders.emplace_back([&] {
      for (int i = 0; i < kPerSender; ++i) {
        MessagePtr m = messageWithParam(static_cast<uint32_t>(i));
        q.sendMessage(m);
      }
    });
  int received = 0;
  while (received < 3 * kPerSender) {
    if (q.receiveMessageFor(1s)) ++received;
  }
  for (auto& t : senders) t.join();
  // After 6000 sends and 6000 receives, a single signal too many would leave the descriptor
  // readable.
  EXPECT_FALSE(readable(q));
}

}  // namespace
