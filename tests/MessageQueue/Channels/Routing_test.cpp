/*
 * Exercises the layer that binds a thread ID to an inner channel: it advances the message's route
 * on sending and compares the current hop with its own ID on receiving. A plain queue serves as
 * the inner channel, so what was sent can be inspected directly.
 */
#include "MessageQueue/Channels/Routing.h"

#include <gtest/gtest.h>

#include <memory>

#include "../CapturedLog.h"
#include "MessageQueue/Channels/BoostQueue.h"

namespace {

TEST(Routing, SendAdvancesTheRouteOfItsThread) {
  auto queue = std::make_shared<BoostQueue>(4);
  Routing tcp(E_THREAD_TCP, queue);
  MessagePtr m(new Message());
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  tcp.sendMessage(m);
  EXPECT_FALSE(m);
  MessagePtr queued = queue->receiveMessageNonBlocking();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->source(), E_THREAD_TCP);
  EXPECT_EQ(queued->currentDestination(), E_THREAD_COMMAND);
  // The route was [source, command, source] before sending; the return hop must be filled in along
  // with entry 0, or a reply would have no thread to go to.
  EXPECT_EQ(queued->m_stThreadMsg.eDestinations[2], E_THREAD_TCP);
}

TEST(Routing, ReceiveChecksTheHopButStillDelivers) {
  auto queue = std::make_shared<BoostQueue>(4);
  // Sharing one queue among three IDs lets the wrong thread pick up a message, which separate
  // inboxes would prevent.
  Routing command(E_THREAD_COMMAND, queue), dsp(E_THREAD_DSP_CORE, queue);
  Routing tcp(E_THREAD_TCP, queue);
  for (int i = 0; i < 2; ++i) {
    MessagePtr m(new Message());
    m->appendDestination(E_THREAD_COMMAND);
    tcp.sendMessage(m);
  }
  {
    CapturedLog log;
    EXPECT_TRUE(command.receiveMessageBlocking());
    EXPECT_EQ(log.text(), "");
  }
  CapturedLog log;
  // A wrong hop is logged, yet the message is still handed out and not lost.
  EXPECT_TRUE(dsp.receiveMessageNonBlocking());
  EXPECT_TRUE(log.contains("on thread (E_THREAD_DSP_CORE), but destination is (E_THREAD_COMMAND)"));
}

TEST(Routing, EmptyPointerAndCloseReachTheInnerChannel) {
  auto queue = std::make_shared<BoostQueue>(4);
  Routing tcp(E_THREAD_TCP, queue);
  MessagePtr none;
  tcp.sendMessage(none);
  EXPECT_FALSE(tcp.receiveMessageNonBlocking());
  tcp.close();
  CapturedLog log;
  // With the queue empty and closed, the blocking call has to return an empty pointer instead of
  // waiting.
  EXPECT_FALSE(tcp.receiveMessageBlocking());
  EXPECT_TRUE(log.contains("BoostQueue:39] Queue closed"));
}

}  // namespace
