/*
 * Tests the table that maps thread IDs to channels. The table does not own the channels, so a
 * lookup has three outcomes: the live channel, a silent null for a bound channel that has gone,
 * and a null with a log line for an ID that is not bound. Whole log texts are compared, so an
 * extra line fails a test as well.
 */
#include "MessageQueue/Exchange.h"

#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "MessageQueue/Channels/BoostQueue.h"

namespace {

TEST(Exchange, FindsWhatWasBoundWithoutKeepingItAlive) {
  Exchange exchange;
  auto channel = std::make_shared<BoostQueue>(1);
  CapturedLog log;
  EXPECT_TRUE(exchange.bind(E_THREAD_COMMAND, channel));
  EXPECT_EQ(exchange.findChannel(E_THREAD_COMMAND), channel);
  // The pointer returned by the lookup above is already gone, so a count of 1 means that the
  // exchange holds no owning reference.
  EXPECT_EQ(channel.use_count(), 1);
  channel.reset();
  EXPECT_EQ(exchange.findChannel(E_THREAD_COMMAND), nullptr);  // bound, but gone: no line
  EXPECT_EQ(log.text(), "");
}

TEST(Exchange, SecondBindingOfAnIdKeepsTheFirst) {
  Exchange exchange;
  auto first = std::make_shared<BoostQueue>(1);
  auto second = std::make_shared<BoostQueue>(1);
  exchange.bind(E_THREAD_DSP_CORE, first);
  CapturedLog log;
  // The caller learns of the refusal from the return value too; the first binding stays untouched.
  EXPECT_FALSE(exchange.bind(E_THREAD_DSP_CORE, second));
  EXPECT_EQ(log.text(), "[Error][MessageQueue/Exchange:24]  Key (E_THREAD_DSP_CORE) already exists.\n");
  EXPECT_EQ(exchange.findChannel(E_THREAD_DSP_CORE), first);
}

TEST(Exchange, UnboundIdsAreLogged) {
  Exchange exchange;
  auto channel = std::make_shared<BoostQueue>(1);
  exchange.bind(E_THREAD_UDP, channel);
  CapturedLog log;
  exchange.unbind(E_THREAD_TCP);
  exchange.unbind(E_THREAD_UDP);
  EXPECT_EQ(exchange.findChannel(E_THREAD_UDP), nullptr);
  exchange.unbind(E_THREAD_UDP);
  EXPECT_EQ(exchange.findChannel(static_cast<EnumThreadID>(64)), nullptr);
  // Five calls leave four lines: the successful unbind of E_THREAD_UDP is silent, and the second
  // one complains because the ID is already free.
  EXPECT_EQ(log.text(),
            "[Error][MessageQueue/Exchange:34]  Key (E_THREAD_TCP) not found.\n"
            "[Error][MessageQueue/Exchange:46] No channel for thread ID (E_THREAD_UDP) found.\n"
            "[Error][MessageQueue/Exchange:34]  Key (E_THREAD_UDP) not found.\n"
            "[Error][MessageQueue/Exchange:46] No channel for thread ID (E_THREAD_GENERATED (+0)) found.\n");
}

}  // namespace
