/*
 * Runs whole message trips over channels made by the factory and joined by one Exchange. A sender
 * puts destinations into the message, its channel passes it to the next one through the exchange,
 * and serve() plays the receiving threads. The tests cover a request relayed over two threads and
 * back, blocking at a full inbox, the life of a binding, and channels with a generated id. Each
 * serve() thread runs until its channel is closed, so a test closes the channel before it joins
 * the thread.
 */
#include "MessageQueue/Channels/ChannelFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "../CapturedLog.h"
#include "MessageQueue/Exchange.h"

namespace {

using namespace std::chrono_literals;

// Takes messages until its channel is closed; answers requests by sending them on.
void serve(const std::shared_ptr<Channel>& channel, EnumThreadID forwardTo) {
  // Ends when the receive gives an empty pointer, which happens once the channel is closed and
  // drained.
  while (MessagePtr m = channel->receiveMessageBlocking()) {
    // Only a request not yet bound for forwardTo gets the extra trip. When the message returns
    // with E_DIR_REPLY_OK it is simply sent on towards its origin; without the direction check it
    // would be sent round again.
    if (forwardTo != E_THREAD_UNKNOWN && m->nextDestination() != forwardTo &&
        m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
      m->sendNextToAndGetReply(forwardTo);  // work for the evaluation side
    } else if (forwardTo == E_THREAD_UNKNOWN) {
      m->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    }
    channel->sendMessage(m);
  }
}

// Polls instead of blocking, so that a lost reply gives an empty pointer after the limit and fails
// the test instead of hanging it.
MessagePtr receiveWithin(Channel& channel, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (MessagePtr m = channel.receiveMessageNonBlocking()) return m;
    std::this_thread::sleep_for(1ms);
  }
  return MessagePtr();
}

TEST(ChannelFactory, RequestTravelsThroughTheEvaluationSideAndBack) {
  auto exchange = std::make_shared<Exchange>();
  auto tcp = createBoostChannel(exchange, E_THREAD_TCP);
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  auto dsp = createBoostChannel(exchange, E_THREAD_DSP_CORE);
  std::thread commandThread(serve, command, E_THREAD_DSP_CORE);
  std::thread dspThread(serve, dsp, E_THREAD_UNKNOWN);

  CapturedLog log;
  MessagePtr request(new Message());
  request->m_stThreadMsg.eDir = E_DIR_REQUEST;
  request->sendNextToAndGetReply(E_THREAD_COMMAND);
  tcp->sendMessage(request);
  MessagePtr reply = receiveWithin(*tcp, 5s);
  // Closing and joining come before the assertions, because a failed ASSERT leaves the test at
  // once and destroying a thread not yet joined ends the process.
  command->close();
  dsp->close();
  commandThread.join();
  dspThread.join();

  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  const std::vector<int> route(reply->m_stThreadMsg.eDestinations,
                               reply->m_stThreadMsg.eDestinations + reply->destinationsSize());
  // Out from tcp (2) over command (8) to dsp (13), and back the same way. Index 4 is the last of
  // the five entries, so the trip is complete.
  EXPECT_EQ(route, (std::vector<int>{2, 8, 13, 8, 2}));
  EXPECT_EQ(reply->m_stThreadMsg.destIndex, 4);
  // One warning from each serving thread as its receive is woken. Both read the same, so the order
  // in which the threads end does not matter.
  EXPECT_EQ(log.text(),
            "[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed\n"
            "[Warning][MessageQueue/Channels/BoostQueue:39] Queue closed\n");
}

TEST(ChannelFactory, TwentyFirstSendBlocksUntilTheReceiverTakesOne) {
  auto exchange = std::make_shared<Exchange>();
  auto tcp = createBoostChannel(exchange, E_THREAD_TCP);
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  // Names a destination but asks for no reply, so nothing comes back into the tcp channel.
  auto toCommand = [] {
    MessagePtr m(new Message());
    m->appendDestination(E_THREAD_COMMAND);
    return m;
  };
  // Nobody receives on the command channel yet, so these fill its 20 places and the next send has
  // to wait.
  for (int i = 0; i < 20; ++i) {
    MessagePtr m = toCommand();
    tcp->sendMessage(m);
    ASSERT_FALSE(m);
  }
  auto sender = std::async(std::launch::async, [&] {
    MessagePtr m = toCommand();
    tcp->sendMessage(m);
    return !m;
  });
  EXPECT_EQ(sender.wait_for(200ms), std::future_status::timeout);
  EXPECT_TRUE(command->receiveMessageBlocking());
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(sender.get());
}

TEST(ChannelFactory, ChannelIsBoundUntilItsLastHolderLetsGo) {
  auto exchange = std::make_shared<Exchange>();
  auto tcp = createBoostChannel(exchange, E_THREAD_TCP);
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  std::weak_ptr<Channel> watch = command;
  command.reset();
  // The exchange therefore does not keep a channel alive; whoever created it must hold on to it
  // for as long as messages should arrive.
  EXPECT_TRUE(watch.expired());

  CapturedLog log;
  MessagePtr m(new Message());
  m->appendDestination(E_THREAD_COMMAND);
  tcp->sendMessage(m);
  // A message without a receiver is used up, unlike one refused by a closed BoostQueue, which
  // stays with the caller.
  EXPECT_FALSE(m);
  EXPECT_TRUE(log.contains("No channel for thread ID (E_THREAD_COMMAND) found."));
  EXPECT_TRUE(log.contains("[E_THREAD_TCP] Send failed, no channel found"));
}

TEST(ChannelFactory, AnonymousChannelGetsAGeneratedIdAndItsReply) {
  auto exchange = std::make_shared<Exchange>();
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  // With E_THREAD_UNKNOWN the thread answers requests itself instead of forwarding them.
  std::thread commandThread(serve, command, E_THREAD_UNKNOWN);
  auto reply = createAnonymousBoostChannel(exchange);

  MessagePtr request(new Message());
  request->m_stThreadMsg.eDir = E_DIR_REQUEST;
  request->sendNextToAndGetReply(E_THREAD_COMMAND);
  reply->sendMessage(request);
  MessagePtr answer = receiveWithin(*reply, 5s);
  {
    // Keeps the warning printed on closing out of the test's output.
    CapturedLog log;
    command->close();
    commandThread.join();
  }
  ASSERT_TRUE(answer);
  const int id = answer->source();
  // Generated ids lie in 64 to 127, apart from the ids 2, 8 and 13 seen in the route above.
  EXPECT_GE(id, 64);
  EXPECT_LE(id, 127);
  // The reply has come back to where the request started, so source and current destination agree.
  EXPECT_EQ(answer->currentDestination(), id);
  // Still bound, because reply holds the channel until the test ends.
  EXPECT_NE(exchange->findChannel(static_cast<EnumThreadID>(id)), nullptr);
}

}  // namespace
