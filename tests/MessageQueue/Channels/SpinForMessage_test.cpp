#include "MessageQueue/Channels/SpinForMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"

namespace {

using namespace std::chrono_literals;

// Through a thread channel as the servers hold it (routing, dispatcher, inbox).
TEST(SpinForMessage, EndsWithAnotherThreadsMessageOrEmptyHanded) {
  auto exchange = std::make_shared<Exchange>();
  auto tcp = createBoostChannel(exchange, E_THREAD_TCP);
  auto command = createBoostChannel(exchange, E_THREAD_COMMAND);
  EXPECT_FALSE(spinForMessage(*tcp, 50us));

  std::thread sender([&] {
    std::this_thread::sleep_for(2ms);
    MessagePtr m(new Message());
    m->sendNextTo(E_THREAD_TCP);
    command->sendMessage(m);
  });
  // Long enough that only the message ends it on a loaded machine.
  const bool came = spinForMessage(*tcp, std::chrono::microseconds(10s));
  sender.join();
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: no spin";
  EXPECT_TRUE(came);
  EXPECT_TRUE(tcp->receiveMessageNonBlocking());
  EXPECT_FALSE(spinForMessage(*tcp, 50us));
}

}  // namespace
