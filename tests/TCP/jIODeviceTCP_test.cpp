/*
 * Tests a TCP listening device against real loopback sockets: its connection limit, the options on
 * accepted clients, port changes, repeated bind failures, and reading and writing. Clients connect
 * from the test, and the device's accept thread puts them in a queue, from which the test inspects
 * them or takes them over. Accepting is asynchronous, so the tests wait for the queue to reach a
 * size before they rely on it. The fixtures build on each other: one opens the device on a port,
 * and the next also connects a peer and takes the accepted socket out of the queue.
 */
#include "TCP/jIODeviceTCP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "PrivateNetwork.h"
#include "runtime/ProcessClose.h"

namespace {

const bool kPrivate = enterPrivateNetwork();

using namespace std::chrono_literals;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The connected socket, or -errno.
int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    close(fd);
    return -error;
  }
  return fd;
}

// Polls for up to about one second (500 rounds of 2 ms) and wants the exact size, so a queue that
// stays larger also ends in false.
bool waitForQueue(jIODeviceTCP& device, std::size_t size) {
  for (int i = 0; i < 500; ++i) {
    if (device.connections().size() == size) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

int optionOf(int fd, int level, int name) {
  // Stays 0 if getsockopt fails, which differs from every value expected of this helper, so a
  // failed call cannot pass for a set option.
  int value = 0;
  socklen_t length = sizeof value;
  getsockopt(fd, level, name, &value, &length);
  return value;
}

class DeviceOnPort : public ::testing::Test {
 protected:
  // The address and port are set before eOpen, and accepting starts only once the device is open.
  // The assertions leave just this helper, so a caller continues after a failure.
  void start(uint16_t port) {
    device.vSetIpToBind("127.0.0.1");
    device.vSetSettingsTCP(jIODeviceSettingsTCP{port});
    ASSERT_EQ(device.eOpen(E_OPEN_MODE_READ_WRITE), E_TCP_OK);
    ASSERT_EQ(device.eAcceptConnection(), E_TCP_OK);
  }
  // The device is closed before the queue is drained. The loop stops at the first empty queue, so
  // a client accepted after it would be left behind.
  void TearDown() override {
    device.eClose();
    ConnectionDetails details;
    while (device.connections().tryPop(details)) details.socket.reset();
  }
  // The limit is two connections, which the tests below fill exactly.
  jIODeviceTCP device{2, Env::real()};
};

TEST_F(DeviceOnPort, RefusesClientsAtTheLimitUntilAcceptingRestarts) {
  start(40000);
  const int first = connectTo(40000);
  const int second = connectTo(40000);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(waitForQueue(device, 2));
  std::this_thread::sleep_for(50ms);  // the accept thread sees the limit and closes the socket
  // A refusal means that nobody listens on the port any more. With the listener still open, the
  // system would complete the connection by itself.
  EXPECT_EQ(connectTo(40000), -ECONNREFUSED);

  ConnectionDetails oldest;
  ASSERT_TRUE(device.connections().tryPop(oldest));
  oldest.socket.reset();
  // Taking a client out makes room, but accepting has to be started again explicitly. The queue
  // then holds the second and third clients, two again.
  ASSERT_EQ(device.eAcceptConnection(), E_TCP_OK);
  const int third = connectTo(40000);
  EXPECT_GE(third, 0);
  EXPECT_TRUE(waitForQueue(device, 2));
  for (int fd : {first, second, third}) close(fd);
}

TEST_F(DeviceOnPort, AcceptedClientsGetTheirOptions) {
  start(40001);
  const int client = connectTo(40001);
  ASSERT_TRUE(waitForQueue(device, 1));
  // Keeps the queue locked while the reference into it is in use. The guard ends with the test
  // body, before TearDown pops from the queue.
  auto guard = device.connections().lock();
  const ConnectionDetails& accepted = *device.connections().begin();
  EXPECT_EQ(accepted.ip, "127.0.0.1");
  EXPECT_NE(accepted.port, 0);
  EXPECT_EQ(optionOf(accepted.fd(), IPPROTO_TCP, TCP_NODELAY), 1);
  // This option is in milliseconds, so unacknowledged data may wait 20 s. The keepalive times
  // below are in seconds: the first probe after 30 s of idleness, the next ones 10 s apart.
  EXPECT_EQ(optionOf(accepted.fd(), IPPROTO_TCP, TCP_USER_TIMEOUT), 20000);
  EXPECT_EQ(optionOf(accepted.fd(), SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(optionOf(accepted.fd(), IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(optionOf(accepted.fd(), IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(optionOf(accepted.fd(), IPPROTO_TCP, TCP_KEEPINTVL), 10);
  timeval sendTimeout{};
  socklen_t length = sizeof sendTimeout;
  // SO_SNDTIMEO fills a timeval rather than an int, so optionOf cannot read it.
  getsockopt(accepted.fd(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, &length);
  EXPECT_EQ(sendTimeout.tv_sec, 5);
  EXPECT_EQ(sendTimeout.tv_usec, 0);
  close(client);
}

TEST_F(DeviceOnPort, ShrinkingTheLimitClosesTheOldestFirst) {
  start(40002);
  const int first = connectTo(40002);
  // Waiting for the first client before connecting the second fixes their order in the queue, so
  // it is certain which one is the oldest.
  ASSERT_TRUE(waitForQueue(device, 1));
  const int second = connectTo(40002);
  ASSERT_TRUE(waitForQueue(device, 2));
  EXPECT_EQ(device.setConnections(1), E_TCP_OK);
  EXPECT_EQ(device.connections().size(), 1u);
  char byte;
  EXPECT_EQ(recv(first, &byte, 1, 0), 0);  // closed by the device
  // The second client must still be connected. Without blocking, an open connection with no data
  // gives -1 and EAGAIN, whereas a closed one would give 0 as above.
  EXPECT_EQ(recv(second, &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(first);
  close(second);
}

TEST_F(DeviceOnPort, APortChangeMovesTheListenerAndDropsTheClients) {
  start(40003);
  const int client = connectTo(40003);
  ASSERT_TRUE(waitForQueue(device, 1));
  // Changing the port on an open device is enough by itself: the new port takes connections
  // without another call to eAcceptConnection.
  EXPECT_EQ(device.vSetSettingsTCP(jIODeviceSettingsTCP{40004}), E_TCP_OK);
  EXPECT_EQ(device.connections().size(), 0u);
  char byte;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);
  const int moved = connectTo(40004);
  EXPECT_GE(moved, 0);
  EXPECT_EQ(connectTo(40003), -ECONNREFUSED);
  close(client);
  close(moved);
}

struct BindRuleCase {
  bool closesProcess;
  // Expected value of the global countdown once the third bind has failed; 0 means that no closing
  // was requested.
  uint32_t secondsToCloseAfterThird;
  std::size_t exitReasons;
};

// gtest finds this overload by the argument's type and uses it to print the parameter in its
// output.
void PrintTo(const BindRuleCase& c, std::ostream* os) {
  *os << (c.closesProcess ? "command server" : "other endpoint");
}

class BindRule : public ::testing::TestWithParam<BindRuleCase> {};

TEST_P(BindRule, OnlyTheThirdFailureInARowAsksTheProcessToClose) {
  // The countdown and the exit reasons are global, so whatever earlier tests left there is cleared
  // before counting.
  g_u32SecondsToClose.store(0);
  g_oExitLogs.take();
  // Occupies the port so that each bind by the device fails until this socket is closed.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(40005);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  listen(holder, 1);

  jIODeviceTCP device(1, Env::real());
  device.vSetCloseProcessOnFailedBinds(GetParam().closesProcess);
  device.vSetIpToBind("127.0.0.1");
  device.vSetSettingsTCP(jIODeviceSettingsTCP{40005});
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(device.eCreateSocket(), E_TCP_SOCKET_CREATE);
    EXPECT_EQ(g_u32SecondsToClose.load(), 0u);
  }
  EXPECT_EQ(device.eCreateSocket(), E_TCP_SOCKET_CREATE);
  // A fourth failure must change nothing more: the countdown keeps its value and there is still at
  // most one exit reason.
  EXPECT_EQ(device.eCreateSocket(), E_TCP_SOCKET_CREATE);
  EXPECT_EQ(device.listeningSocket(), -1);
  EXPECT_EQ(g_u32SecondsToClose.load(), GetParam().secondsToCloseAfterThird);
  const std::list<std::string> reasons = g_oExitLogs.take();
  EXPECT_EQ(reasons.size(), GetParam().exitReasons);
  if (!reasons.empty()) {
    EXPECT_EQ(reasons.front(),
              "Error: Tried 3 times unsuccessfully to bind the TCP socket. Check the IP configuration.");
  }

  close(holder);
  EXPECT_EQ(device.eCreateSocket(), E_TCP_OK);
  // One success clears the count, so only failures in a row add up to three.
  EXPECT_EQ(device.failedBinds(), 0);
  // Withdraws the request to close, which would otherwise stay set for the rest of the test
  // process.
  g_u32SecondsToClose.store(0);
}

INSTANTIATE_TEST_SUITE_P(CommandServerAndOthers, BindRule,
                         ::testing::Values(BindRuleCase{true, 1, 1}, BindRuleCase{false, 0, 0}));

class ClientSocket : public DeviceOnPort {
 protected:
  void SetUp() override {
    start(40006);
    peer = connectTo(40006);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(waitForQueue(device, 1));
    // The test now owns the accepted socket and the queue is empty, so draining the queue in the
    // base TearDown does not reach it.
    ASSERT_TRUE(device.connections().tryPop(accepted));
  }
  // Runs after tests that have already closed one side too: close(-1) merely fails, and
  // eCloseConnection accepts a handle with nothing left to close.
  void TearDown() override {
    close(peer);
    device.eCloseConnection(accepted.socket);
    DeviceOnPort::TearDown();
  }
  int peer = -1;
  ConnectionDetails accepted;
};

TEST_F(ClientSocket, ReadsWithoutBlockingAndSeesThePeerClose) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(device.s32Read(accepted.fd(), bytes), -E_TCP_WOULD_BLOCK);
  ASSERT_EQ(send(peer, "abc", 3, 0), 3);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(device.s32Read(accepted.fd(), bytes), 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
  close(peer);
  // Keeps TearDown from closing the same number again, which by then could belong to another
  // descriptor.
  peer = -1;
  std::this_thread::sleep_for(20ms);
  // Zero marks the peer's close, as opposed to the negative would-block code above. The three
  // bytes read earlier stay in the vector.
  EXPECT_EQ(device.s32Read(accepted.fd(), bytes), 0);
  EXPECT_EQ(bytes.size(), 3u);
}

TEST_F(ClientSocket, RefusesNothingToWriteAndClosedDescriptors) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(device.s32Write(accepted.fd(), std::vector<uint8_t>()), -0x1005);
  EXPECT_EQ(device.s32Write(-1, std::vector<uint8_t>{1}), -E_TCP_SOCKET);
  EXPECT_EQ(device.s32Read(-1, bytes), -E_TCP_SOCKET);
  EXPECT_EQ(device.eCloseConnection(accepted.socket), E_TCP_OK);
  // Closing also empties the caller's handle, which is why the second call finds nothing to do.
  EXPECT_EQ(accepted.fd(), -1);
  EXPECT_EQ(device.eCloseConnection(accepted.socket), E_TCP_OK);  // none left to close
}

TEST_F(ClientSocket, AReplyLargerThanTheSocketBuffersArrivesWhole) {
  // 8 MiB, or 8,388,608 bytes, so that the write has to continue after a partial send.
  std::vector<uint8_t> reply(8u << 20);
  // The low byte of i * 7 runs 0, 7, 14 and so on, wraps at i = 37 (259 becomes 3) and repeats
  // after 256 bytes. Neighbouring bytes differ, so a small shift shows in the comparison.
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> received;
  std::thread reader([&] {
    // Once the sender's socket takes no more, the sender has met full buffers.
    pollfd sender{accepted.fd(), POLLOUT, 0};
    // The wait is limited to about 2 s, after which reading starts even if the buffers never
    // filled.
    for (int i = 0; i < 2000 && ::poll(&sender, 1, 0) > 0; ++i) std::this_thread::sleep_for(1ms);
    std::vector<uint8_t> chunk(65536);
    while (received.size() < reply.size()) {
      const ssize_t n = recv(peer, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    }
  });
  EXPECT_EQ(device.s32Write(accepted.fd(), reply), static_cast<int32_t>(reply.size()));
  // The reader fills received by reference, so it must have finished before the comparison.
  reader.join();
  EXPECT_TRUE(received == reply);
}

TEST_F(ClientSocket, APeerThatStopsReadingFailsTheWriteAfterTheSendTimeOut) {
  // 50,000 microseconds are 50 ms, in place of the 5 s the device sets on accepted clients, which
  // keeps the test short.
  timeval shortTimeout{0, 50000};
  setsockopt(accepted.fd(), SOL_SOCKET, SO_SNDTIMEO, &shortTimeout, sizeof shortTimeout);
  const std::vector<uint8_t> reply(64u << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  // The peer never reads, so 64 MiB cannot all fit. Part of the data has gone into the buffers by
  // then, yet the result is the error and not a byte count.
  EXPECT_EQ(device.s32Write(accepted.fd(), reply), -E_TCP_WOULD_BLOCK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
