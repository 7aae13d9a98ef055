/*
 * Starts the protocol endpoints and talks to them through real TCP clients on loopback. The ports
 * are stored first, because the endpoints get them through the lookup callback. The exchange has
 * to exist before the start, and the threads are stopped before it is released.
 */
#include "app/ProtocolEndpoints.h"

#include <gtest/gtest.h>

#include <memory>

#include "MessageQueue/Exchange.h"
#include "TCP/NoticeSlots.h"
#include "tests/TCP/PrivateNetwork.h"
#include "tests/TCP/TcpTestClient.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "runtime/ThreadManager.h"
#include "utils/Env.h"

namespace {

const bool kPrivate = enterPrivateNetwork();

std::string envValue(const char* key) {
  EnvLockGuard lock(g_oEnvEntry);
  return g_oEnvEntry.getValueByName(key);
}

TEST(ProtocolEndpoints, StartsBothServersAndTheUdpEndpointOnTheirPorts) {
  {
    // Released at the end of this block, before the endpoints look values up through envValue,
    // which takes the lock again.
    EnvLockGuard lock(g_oEnvEntry);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
    ASSERT_TRUE(g_oEnvEntry.setValue("ipaddr", "127.0.0.1"));
    ASSERT_TRUE(g_oEnvEntry.setValue("tcp_port", "32010"));
    ASSERT_TRUE(g_oEnvEntry.setValue("tcp_ro_port", "40000"));
  }
  g_exchange = std::make_shared<Exchange>();
  ThreadManager threads;
  NoticeSlots notices;
  startProtocolEndpoints(threads, [](const std::string& key) { return envValue(key.c_str()); }, Env::real(),
                         notices);
  EXPECT_EQ(threads.size(), 3u);
  // The 40000 stored above has given way to 32005, where the read-only client then connects.
  EXPECT_EQ(envValue("tcp_ro_port"), "32005") << "whatever was stored";

  TcpTestClient command(32010), readOnly(32005);
  EXPECT_TRUE(command.connected());
  EXPECT_TRUE(readOnly.connected());
  // No command thread here: a header error is answered by the endpoint itself.
  readOnly.sendText("hello");
  EXPECT_EQ(attributeOf(readOnly.readReply(), "Error"), "Header General Error");
  threads.stopAll();
  g_exchange.reset();
}

}  // namespace
