/*
 * Checks the credit scheme of BoundedChannel: a send takes a credit, a reply gives one back, and a
 * send without a credit drops its message and counts it. The fixture puts the bounded channel in
 * front of a CountingChannel that takes whatever it gets, so there a drop can come only from
 * missing credits. The last test wraps a real BoostQueue instead, where the inbox itself refuses
 * while credits are left.
 */
#include "MessageQueue/BoundedChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CapturedLog.h"
#include "MessageQueue/Channels/BoostQueue.h"

namespace {

// Counts what reaches it and frees it.
class CountingChannel : public Channel {
 public:
  void sendMessage(MessagePtr& message) override {
    ++received;
    // An empty pointer tells the sender that the message was taken, as with BoostQueue.
    message.reset();
  }
  MessagePtr receiveMessageNonBlocking() override { return MessagePtr(); }
  MessagePtr receiveMessageBlocking() override { return MessagePtr(); }
  void close() override {}
  // Atomic because two sender threads reach one channel in the concurrent test.
  std::atomic<unsigned> received{0};
};

struct Fixture : testing::Test {
  std::shared_ptr<CountingChannel> channel = std::make_shared<CountingChannel>();
  // Declared after channel, because members are initialised in this order and this one uses it.
  BoundedChannel bounded{channel, BOUNDED_CHANNEL_DEFAULT_SIZE};

  bool send() {
    MessagePtr m(new Message());
    const bool sent = bounded.sendOrDiscardMessage(m);
    // Sent or dropped, the message must not stay with the caller.
    EXPECT_FALSE(m);
    return sent;
  }
};

using BoundedChannelTest = Fixture;

TEST_F(BoundedChannelTest, SixthMessageWithoutReplyIsDroppedSilently) {
  CapturedLog log;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(send()) << i;
  EXPECT_FALSE(bounded.canSendMessage());
  EXPECT_FALSE(send());
  // The sixth message did not even reach the wrapped channel.
  EXPECT_EQ(channel->received, 5u);
  const BoundedChannelStats s = bounded.stats();
  EXPECT_EQ(s.sent, 5u);
  EXPECT_EQ(s.dropped, 1u);
  EXPECT_EQ(log.text(), "");

  // One reply frees one credit, which the following sendMessage uses.
  bounded.replyReceived();
  EXPECT_TRUE(bounded.canSendMessage());
  MessagePtr m(new Message());
  EXPECT_TRUE(bounded.sendMessage(m));
  EXPECT_EQ(channel->received, 6u);
}

TEST_F(BoundedChannelTest, SurplusRepliesAreIgnored) {
  // Credits stop at the capacity: six replies to a full count leave 5. After one send there are 4,
  // and three replies bring back 5, not 7.
  for (int i = 0; i < 6; ++i) bounded.replyReceived();
  EXPECT_EQ(bounded.stats().credits, 5u);
  send();
  for (int i = 0; i < 3; ++i) bounded.replyReceived();
  EXPECT_EQ(bounded.stats().credits, 5u);
}

TEST_F(BoundedChannelTest, StatsAndDebugInfo) {
  for (int i = 0; i < 3; ++i) send();
  // Raises the dropped count without touching the credits, which stay at 5 - 3 = 2.
  bounded.notifyDiscarded();
  const BoundedChannelStats s = bounded.stats();
  EXPECT_EQ(s.credits, 2u);
  EXPECT_EQ(s.capacity, 5u);
  EXPECT_EQ(s.sent, 3u);
  EXPECT_EQ(s.dropped, 1u);
  Message report;
  report.setData("x");
  appendDebugInfo(report, "tag", bounded);
  // The used figure is capacity less credits, 5 - 2 = 3.
  EXPECT_EQ(report.getDataString(), "x[tag Used:3/5 Sent:3 Dropped:1 ]\n");
}

TEST_F(BoundedChannelTest, ConcurrentSendersAndReturnersNeverExceedTheCredits) {
  // Two senders and one returner; whatever the interleaving, every message is either
  // sent or dropped, and no more than `capacity` are ever in flight.
  constexpr int kPerSender = 20000;
  std::atomic<int> inFlight{0}, maxInFlight{0};
  auto channel2 = std::make_shared<CountingChannel>();
  BoundedChannel shared(channel2, 3);
  std::atomic<bool> stop{false};
  auto sender = [&] {
    for (int i = 0; i < kPerSender; ++i) {
      MessagePtr m(new Message());
      if (shared.sendOrDiscardMessage(m)) {
        const int now = ++inFlight;
        int seen = maxInFlight.load();
        // A failed exchange loads the current maximum into seen, so the loop ends once this value
        // is stored or another thread has stored one at least as high.
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
        }
      }
    }
  };
  std::thread returner([&] {
    while (!stop) {
      if (inFlight.load() > 0) {
        // Lowered before the credit goes back. The other way round, a sender could take that
        // credit and lift inFlight above 3 although the channel kept its bound.
        --inFlight;
        shared.replyReceived();
      }
    }
  });
  std::thread a(sender), b(sender);
  a.join();
  b.join();
  stop = true;
  returner.join();
  const BoundedChannelStats s = shared.stats();
  EXPECT_EQ(s.sent + s.dropped, 2u * kPerSender);
  EXPECT_EQ(s.sent, channel2->received);
  EXPECT_LE(s.credits, 3u);
  EXPECT_LE(maxInFlight.load(), 3);
}

// A send never waits for the receiver: a full or closed inbox drops the message,
// counts it and gives the credit back, as no receiver will return it.
TEST(BoundedChannel, AFullOrClosedInboxDropsAtOnceAndKeepsTheCredit) {
  auto queue = std::make_shared<BoostQueue>(2);
  BoundedChannel bounded(queue, 5);
  for (int i = 0; i < 2; ++i) {
    MessagePtr m(new Message());
    EXPECT_TRUE(bounded.sendOrDiscardMessage(m)) << i;
  }
  MessagePtr full(new Message());
  // Only two of five credits are out, so the refusal comes from the queue's capacity of two; 5 - 2
  // = 3 credits must remain.
  EXPECT_FALSE(bounded.sendOrDiscardMessage(full));  // would block on the push
  EXPECT_FALSE(full);
  BoundedChannelStats s = bounded.stats();
  EXPECT_EQ(s.sent, 2u);
  EXPECT_EQ(s.dropped, 1u);
  EXPECT_EQ(s.credits, 3u);
  // Room again: the next send goes through.
  EXPECT_TRUE(queue->receiveMessageNonBlocking());
  MessagePtr next(new Message());
  EXPECT_TRUE(bounded.sendOrDiscardMessage(next));

  queue->close();
  CapturedLog log;
  MessagePtr closed(new Message());
  EXPECT_FALSE(bounded.sendOrDiscardMessage(closed));
  EXPECT_FALSE(closed);
  EXPECT_TRUE(log.contains("Queue closed"));
  s = bounded.stats();
  EXPECT_EQ(s.dropped, 2u);
  // Three messages were sent and no reply was reported, so 5 - 3 = 2. Taking a message out of the
  // queue returns no credit by itself, and the refused sends cost none.
  EXPECT_EQ(s.credits, 2u);
}

}  // namespace
