/*
 * Exercises a sender that must not block its owner when a receiving channel is full. Messages for
 * a full hop are parked inside the sender and delivered by later flush calls in the order they
 * were sent, while messages for other hops go straight through. The fixture fills the command
 * channel to capacity before each test, so sends to it start out parked, and the UDP channel stays
 * empty for comparison.
 */
#include "evaluation/NonBlockingSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MessageQueue/Channels/BoostQueue.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"

namespace {

class NonBlockingSenderTest : public testing::Test {
 protected:
  void SetUp() override {
    exchange = std::make_shared<Exchange>();
    own = createBoostChannel(exchange, E_THREAD_DSP_CORE);
    full = createBoostChannel(exchange, E_THREAD_COMMAND);
    free = createBoostChannel(exchange, E_THREAD_UDP);
    sender = std::make_unique<NonBlockingSender>(own);
    std::shared_ptr<Channel> other = createBoostChannel(exchange, E_THREAD_UART);
    // The fillers carry the mark 0, so tests can tell them from their own messages, which are
    // marked from 1 upwards.
    for (unsigned i = 0; i < BoostQueue::DEFAULT_CAPACITY; ++i) {
      MessagePtr m = to(E_THREAD_COMMAND, 0);
      other->sendMessage(m);
    }
  }

  // A message from the owner to `hop`, marked with `param`.
  static MessagePtr to(EnumThreadID hop, uint32_t param) {
    MessagePtr m(new Message());
    m->m_stThreadMsg.u32MsgParam = param;
    m->appendDestination(hop);
    return m;
  }

  // Empties the channel until a receive returns null and gives the marks in arrival order. The
  // destination check confirms that each message stands at route entry 1, the appended hop, even
  // if it was parked and retried.
  std::vector<uint32_t> drain(Channel& channel) {
    std::vector<uint32_t> params;
    while (MessagePtr m = channel.receiveMessageNonBlocking()) {
      EXPECT_EQ(m->currentDestination(), m->m_stThreadMsg.eDestinations[1]);
      params.push_back(m->m_stThreadMsg.u32MsgParam);
    }
    return params;
  }

  std::shared_ptr<Exchange> exchange;
  std::shared_ptr<Channel> own, full, free;
  std::unique_ptr<NonBlockingSender> sender;
};

TEST_F(NonBlockingSenderTest, AFullHopKeepsItsMessagesInOrderAndHoldsUpNoOther) {
  for (uint32_t param : {1u, 2u}) {
    MessagePtr m = to(E_THREAD_COMMAND, param);
    sender->send(m);
    EXPECT_FALSE(m);  // taken over in any case
  }
  MessagePtr m = to(E_THREAD_UDP, 3);
  sender->send(m);
  // Message 3 arrives although 1 and 2, sent earlier, are still parked for the other hop.
  EXPECT_EQ(drain(*free), std::vector<uint32_t>{3});
  EXPECT_EQ(sender->waiting(), 2u);

  EXPECT_FALSE(sender->flush());  // still full
  // Removes one filler, which leaves room for exactly one parked message.
  EXPECT_TRUE(full->receiveMessageNonBlocking());
  EXPECT_FALSE(sender->flush());  // room for one: the older goes
  m = to(E_THREAD_COMMAND, 4);
  sender->send(m);  // behind the one still waiting, though there may be room
  EXPECT_EQ(sender->waiting(), 2u);

  std::vector<uint32_t> arrived;  // the fillers are marked 0
  do {
    for (uint32_t p : drain(*full)) {
      if (p != 0) arrived.push_back(p);
    }
  } while (!sender->flush() || full->wakeupFd() < 0);
  // The last flush may have delivered messages after the loop's final drain. No filter is needed
  // here, because the first drain already removed the fillers.
  for (uint32_t p : drain(*full)) arrived.push_back(p);
  EXPECT_EQ(arrived, (std::vector<uint32_t>{1, 2, 4}));
}

// The fixture creates no channel for the display thread. Keeping such a message would leave the
// sender non-empty with nobody to deliver to.
TEST_F(NonBlockingSenderTest, AMessageWithoutChannelIsDroppedNotKept) {
  MessagePtr m = to(E_THREAD_DISPLAY, 1);
  sender->send(m);
  EXPECT_TRUE(sender->empty());
}

}  // namespace
