/*
 * Runs dispatchers against one shared exchange and follows a message from the sender's channel to
 * the inbox of the thread named by its current hop. The helper type gives a thread ID its own
 * bounded inbox and a dispatcher registered under that ID, so the scope of a helper object decides
 * how long the ID can be reached. Sending hands the message over: it ends in the target inbox, is
 * freed when no channel is found, or stays with the caller when the target queue closes. Log
 * captures start right before the step under test, so setup output stays out.
 */
#include "MessageQueue/Channels/Dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "../CapturedLog.h"
#include "MessageQueue/Channels/BoostQueue.h"
#include "MessageQueue/Exchange.h"

namespace {

using namespace std::chrono_literals;

// Member order matters: the inbox has to exist before the dispatcher's constructor receives it,
// and on destruction the dispatcher goes first.
struct Thread {
  Thread(const std::shared_ptr<Exchange>& exchange, EnumThreadID id)
      : inbox(std::make_shared<BoostQueue>(BoostQueue::DEFAULT_CAPACITY)),
        channel(std::make_unique<Dispatcher>(exchange, id, inbox)) {}
  std::shared_ptr<BoostQueue> inbox;
  std::unique_ptr<Dispatcher> channel;
};

// A message standing at hop 1 of [from, to].
MessagePtr hopTo(EnumThreadID from, EnumThreadID to) {
  MessagePtr m(new Message());
  // A new message already has one route entry, so the sender overwrites entry 0 and the append
  // below lands in entry 1, where destIndex then points.
  m->m_stThreadMsg.eDestinations[0] = from;
  m->appendDestination(to);
  m->m_stThreadMsg.destIndex = 1;
  return m;
}

TEST(Dispatcher, DeliversToTheInboxOfTheCurrentHop) {
  auto exchange = std::make_shared<Exchange>();
  Thread tcp(exchange, E_THREAD_TCP), command(exchange, E_THREAD_COMMAND);
  MessagePtr m = hopTo(E_THREAD_TCP, E_THREAD_COMMAND);
  // sendMessage empties m, so the raw address is kept to show that the same object arrives, not a
  // copy.
  Message* sent = m.get();
  tcp.channel->sendMessage(m);
  EXPECT_FALSE(m);
  EXPECT_FALSE(tcp.channel->receiveMessageNonBlocking());
  EXPECT_EQ(command.channel->receiveMessageNonBlocking().get(), sent);
}

TEST(Dispatcher, UndeliverableMessageIsLoggedAndFreedAndTheSenderGoesOn) {
  // Covers the unknown ID, a named ID that nobody bound here, and 99, which lies in the generated
  // range and prints as +35 because 99 - 64 = 35.
  const EnumThreadID kNoChannel[] = {E_THREAD_UNKNOWN, E_THREAD_UART, static_cast<EnumThreadID>(99)};
  auto exchange = std::make_shared<Exchange>();
  Thread tcp(exchange, E_THREAD_TCP), command(exchange, E_THREAD_COMMAND);
  for (EnumThreadID hop : kNoChannel) {
    SCOPED_TRACE(hop);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    MessagePtr m = hopTo(E_THREAD_TCP, hop);
    m->m_oAttachment = token;
    // From here the attachment holds the last strong reference, so the weak pointer expires
    // exactly when the message is destroyed.
    token.reset();
    // A new capture for each hop keeps the line indexes below starting at 0.
    CapturedLog log;
    tcp.channel->sendMessage(m);
    EXPECT_FALSE(m);
    EXPECT_TRUE(watch.expired());
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string("[Error][MessageQueue/Exchange:46] No channel for thread ID (") +
                            toStringEThread(hop) + ") found.");
    EXPECT_EQ(lines[1], "[Error][MessageQueue/Channels/Dispatcher:27] [E_THREAD_TCP] Send failed, no channel found");
    // rfind with position 0 is a prefix test: the message dump must follow the two error lines.
    EXPECT_EQ(lines[2].rfind("this:", 0), 0u);

    // The same sender must still reach a bound thread after the failed send.
    MessagePtr next = hopTo(E_THREAD_TCP, E_THREAD_COMMAND);
    tcp.channel->sendMessage(next);
    EXPECT_TRUE(command.channel->receiveMessageNonBlocking());
  }
}

TEST(Dispatcher, GoingAwayReleasesASenderBlockedOnItsInbox) {
  auto exchange = std::make_shared<Exchange>();
  Thread tcp(exchange, E_THREAD_TCP);
  auto command = std::make_unique<Thread>(exchange, E_THREAD_COMMAND);
  // These 20 sends must return without waiting and fill the inbox; the next one finds no room.
  for (int i = 0; i < 20; ++i) {
    MessagePtr m = hopTo(E_THREAD_TCP, E_THREAD_COMMAND);
    tcp.channel->sendMessage(m);
  }
  CapturedLog log;
  // The message is returned through the future so that the test can see whether the pointer still
  // owns it after the refused send.
  auto sender = std::async(std::launch::async, [&tcp] {
    MessagePtr m = hopTo(E_THREAD_TCP, E_THREAD_COMMAND);
    tcp.channel->sendMessage(m);
    return m;
  });
  // Without this timeout check the test could pass although the sender had never waited.
  ASSERT_EQ(sender.wait_for(200ms), std::future_status::timeout);
  command.reset();  // the command thread's channel goes while the sender waits
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(sender.get());  // left with the sender, which frees it
  EXPECT_EQ(log.text(), "[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed\n");
}

TEST(Dispatcher, ADuplicateGoingAwayLeavesTheFirstBound) {
  auto exchange = std::make_shared<Exchange>();
  Thread first(exchange, E_THREAD_COMMAND), tcp(exchange, E_THREAD_TCP);
  {
    CapturedLog log;
    // The second channel is refused the ID, so its destructor at the end of this block must not
    // remove the first channel's binding.
    Thread duplicate(exchange, E_THREAD_COMMAND);
    EXPECT_TRUE(log.contains("Key (E_THREAD_COMMAND) already exists."));
  }
  CapturedLog log;
  MessagePtr m = hopTo(E_THREAD_TCP, E_THREAD_COMMAND);
  tcp.channel->sendMessage(m);
  EXPECT_TRUE(first.channel->receiveMessageNonBlocking());
  // An empty log shows that the lookup succeeded, without a complaint from the exchange.
  EXPECT_EQ(log.text(), "");
}

TEST(Dispatcher, UnbindsItsIdWhenItGoes) {
  auto exchange = std::make_shared<Exchange>();
  { Thread command(exchange, E_THREAD_COMMAND); }
  CapturedLog log;
  EXPECT_EQ(exchange->findChannel(E_THREAD_COMMAND), nullptr);
  // The null result alone would not prove the unbinding, since an expired binding also gives null;
  // the log line appears just for an ID that is not bound.
  EXPECT_TRUE(log.contains("No channel for thread ID (E_THREAD_COMMAND) found."));
}

}  // namespace
