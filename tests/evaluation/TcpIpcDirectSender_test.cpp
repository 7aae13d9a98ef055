// The TCP result-output proxy and its server, with loopback clients.

#include "evaluation/TcpIpcDirectSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/DeviceState.h"
#include "tests/TCP/TcpTestClient.h"
#include "utils/Env.h"

namespace {

constexpr uint32_t kWarning = DEVICE_STATE_WARNING | DEVICE_STATE_TCP_PERIPHERAL;
constexpr uint32_t kFatal = DEVICE_STATE_ERROR | DEVICE_STATE_TCP_PERIPHERAL;

uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Whether a socket of this network namespace listens on the loopback port.
bool listensOn(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// The accept thread closes its listener on its next turn after queueing the
// client that reached the limit.
bool stopsListening(uint16_t port) {
  for (int i = 0; i < 3000 && listensOn(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !listensOn(port);
}

// What a client gets within a short while: one result of four bytes, or less.
// Loopback delivers within the sender's call, so nothing is missed by a short wait.
std::string received(TcpTestClient& client, std::chrono::milliseconds wait = std::chrono::milliseconds(300)) {
  client.setReceiveTimeout(wait);
  return client.receiveBytes(4);
}

class TcpIpcDirectSenderTest : public testing::Test {
 protected:
  void SetUp() override {
    g_stDeviceState.store(0);
    TcpIpcDirectSender::setIpToConnect("127.0.0.1");
    port = freePort();
  }
  void TearDown() override { g_stDeviceState.store(0); }

  void configure(TcpIpcDirectSender& sender, int connections, bool blocking = false) {
    sender.setPort(port);
    sender.setConnections(connections);
    sender.setIsActive(true);
    sender.setIsBlockingMode(blocking);
    sender.setIsFirstTime(true);
  }
  // Runs the sender until it holds `count` clients (the accept thread queues them).
  static bool holds(TcpIpcDirectSender& sender, std::size_t count) {
    for (int i = 0; i < 300 && sender.clientCount() != count; ++i) {
      sender.checkConnections();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sender.clientCount() == count;
  }

  uint16_t port = 0;
};

TEST_F(TcpIpcDirectSenderTest, EveryRunSendsTheTextToEveryTcpTestClientUntilReplaced) {
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 2);
  sender.sendData("<R/>");
  sender.runStateMachine();  // listening from the first call on
  TcpTestClient a(port), b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  ASSERT_TRUE(holds(sender, 2));
  sender.runStateMachine();
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<R/>");
  EXPECT_EQ(received(a), "<R/>");
  EXPECT_EQ(received(b), "<R/>");
  EXPECT_EQ(received(b), "<R/>");
  sender.sendData("<S/>");
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<S/>");
  EXPECT_EQ(sender.errorCode(), 0);
  EXPECT_EQ(g_stDeviceState.load() & kWarning, 0u);
}

TEST_F(TcpIpcDirectSenderTest, ATcpTestClientThatSendsGetsNoTextInThatPass) {
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 1);
  sender.sendData("<R/>");
  sender.runStateMachine();
  TcpTestClient a(port);
  ASSERT_TRUE(holds(sender, 1));
  ASSERT_TRUE(a.sendText("chatter"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sender.runStateMachine();
  EXPECT_EQ(received(a, std::chrono::milliseconds(30)), "");
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<R/>");
}

TEST_F(TcpIpcDirectSenderTest, BlockingModeWithoutATcpTestClientSetsTheFatalBits) {
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 1, true);
  sender.sendData("<R/>");
  sender.runStateMachine();
  EXPECT_EQ(g_stDeviceState.load() & kFatal, kFatal);
}

TEST_F(TcpIpcDirectSenderTest, DeactivatingClosesEveryTcpTestClientAndAClosedTcpTestClientMakesRoom) {
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 1);
  sender.sendData("<R/>");
  sender.runStateMachine();
  ASSERT_TRUE(listensOn(port));
  {
    TcpTestClient first(port);
    ASSERT_TRUE(holds(sender, 1));
    // At the limit the listener is closed: a second client is refused.
    ASSERT_TRUE(stopsListening(port));
    TcpTestClient refused(port, 1);
    EXPECT_FALSE(refused.connected());
  }
  ASSERT_TRUE(holds(sender, 0));  // the closed one is removed, accepting starts again
  TcpTestClient second(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.setIsActive(false);
  sender.runStateMachine();
  EXPECT_EQ(sender.clientCount(), 0u);
  second.setReceiveTimeout(std::chrono::milliseconds(2000));
  EXPECT_TRUE(second.closedByPeer());
}

TEST_F(TcpIpcDirectSenderTest, ATcpTestClientThatDoesNotReadDoesNotStallANonBlockingPass) {
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 1);
  sender.sendData(std::string(64u << 20, 'x'));
  sender.runStateMachine();
  TcpTestClient idle(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.runStateMachine();  // returns although the text does not fit
  EXPECT_EQ(sender.errorCode(), TcpIpcDirectSender::kErrorCode);
  EXPECT_EQ(g_stDeviceState.load() & kWarning, kWarning);
}

TEST_F(TcpIpcDirectSenderTest, TheDevicesOwnPortsAreRefused) {
  TcpIpcDirectSender::setCommandPort(32001);
  for (int own : {32001, 32002, 32003, 32004, 32005, 8080, 0, -1, 70000}) {
    EXPECT_FALSE(TcpIpcDirectSender::bIsOutputPortAllowed(own)) << own;
  }
  EXPECT_TRUE(TcpIpcDirectSender::bIsOutputPortAllowed(33000));
  TcpIpcDirectSender sender{Env::real()};
  configure(sender, 1);
  sender.setPort(32005);
  sender.sendData("<R/>");
  sender.runStateMachine();
  EXPECT_EQ(sender.errorCode(), TcpIpcDirectSender::kErrorCode);
  EXPECT_EQ(g_stDeviceState.load() & kWarning, kWarning);
  // A later allowed port is taken up.
  sender.setPort(port);
  sender.runStateMachine();
  TcpTestClient a(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<R/>");
  EXPECT_EQ(sender.errorCode(), 0);
}

}  // namespace
