// The TCP result-output proxy and its server, with loopback clients.

#include "commands/TcpIpcDirectSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/DeviceState.h"

namespace {

// Both masks share the TCP bit, so a test for either being set has to compare with the whole mask;
// a non-zero result is not enough.
constexpr uint32_t kWarning = DEVICE_STATE_WARNING | DEVICE_STATE_TCP_PERIPHERAL;
constexpr uint32_t kFatal = DEVICE_STATE_ERROR | DEVICE_STATE_TCP_PERIPHERAL;

// Binding to port 0 lets the system pick a free port, and getsockname reads it back. The socket is
// closed again so that the sender can bind the port itself.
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

// A loopback client of the output; results are read as raw bytes.
class Client {
 public:
  // One attempt when `attempts` is 1; otherwise retried until the port accepts.
  explicit Client(uint16_t port, int attempts = 200) {
    // The listener may not be up yet, so a refused attempt is repeated with a new socket; 200
    // attempts 10 ms apart allow about two seconds.
    for (int i = 0; i < attempts && m_fd < 0; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        m_fd = fd;
      } else {
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~Client() {
    if (m_fd >= 0) close(m_fd);
  }
  bool connected() const { return m_fd >= 0; }
  bool sendText(const std::string& text) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the test process.
    return send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // The next `size` bytes, or fewer when nothing more comes within a while.
  std::string received(std::size_t size) {
    std::string out;
    char chunk[4096];
    // TCP keeps no message boundaries, so pieces are gathered until size is reached. recv never
    // asks for more than is missing, which leaves the next text in the socket for the next call.
    while (out.size() < size && bReadable(300)) {
      const ssize_t n = recv(m_fd, chunk, std::min(sizeof chunk, size - out.size()), 0);
      if (n <= 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads away what is still queued until the stream ends. A reset counts as closed too, since a
  // peer that closes with unread input may send one instead of an orderly end. Two seconds of
  // silence give false.
  bool closedByPeer() {
    char chunk[4096];
    while (bReadable(2000)) {
      const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
    return false;
  }

 private:
  bool bReadable(int ms) {
    // poll also returns 1 for a hang-up or an error, so a closed connection counts as readable and
    // recv then tells the cases apart.
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
  int m_fd = -1;
};

// The short texts of these tests, such as <R/>, have four bytes, so one call reads exactly one of
// them.
std::string received(Client& client) { return client.received(4); }

class TcpIpcDirectSenderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The device state is global and would carry bits from one test into the next, so it is
    // cleared before and after each.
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
    // Waits up to about three seconds. It calls checkConnections and not a full run, so waiting
    // sends no text and the tests can count what each later run delivers.
    for (int i = 0; i < 300 && sender.clientCount() != count; ++i) {
      sender.checkConnections();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sender.clientCount() == count;
  }

  uint16_t port = 0;
};

TEST_F(TcpIpcDirectSenderTest, EveryRunSendsTheTextToEveryClientUntilReplaced) {
  TcpIpcDirectSender sender;
  configure(sender, 2);
  sender.sendData("<R/>");
  sender.runStateMachine();  // listening from the first call on
  Client a(port), b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  ASSERT_TRUE(holds(sender, 2));
  // Two runs with one stored text give each client two copies.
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

TEST_F(TcpIpcDirectSenderTest, AClientThatSendsGetsNoTextInThatPass) {
  TcpIpcDirectSender sender;
  configure(sender, 1);
  sender.sendData("<R/>");
  sender.runStateMachine();
  Client a(port);
  ASSERT_TRUE(holds(sender, 1));
  ASSERT_TRUE(a.sendText("chatter"));
  // Gives the bytes time to arrive: a pass that finds no input from the client would send it the
  // text.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sender.runStateMachine();
  EXPECT_EQ(received(a), "");
  // The pass before has taken the client's input, so this one sends again.
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<R/>");
}

TEST_F(TcpIpcDirectSenderTest, BlockingModeWithoutAClientSetsTheFatalBits) {
  TcpIpcDirectSender sender;
  configure(sender, 1, true);
  sender.sendData("<R/>");
  sender.runStateMachine();
  EXPECT_EQ(g_stDeviceState.load() & kFatal, kFatal);
}

TEST_F(TcpIpcDirectSenderTest, DeactivatingClosesEveryClientAndAClosedClientMakesRoom) {
  TcpIpcDirectSender sender;
  configure(sender, 1);
  sender.sendData("<R/>");
  sender.runStateMachine();
  {
    // The end of this block closes the client's socket, which the sender has to notice before its
    // count can fall to zero.
    Client first(port);
    ASSERT_TRUE(holds(sender, 1));
    // At the limit the listener is closed: a second client is refused.
    Client refused(port, 1);
    EXPECT_FALSE(refused.connected());
  }
  ASSERT_TRUE(holds(sender, 0));  // the closed one is removed, accepting starts again
  Client second(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.setIsActive(false);
  sender.runStateMachine();
  EXPECT_EQ(sender.clientCount(), 0u);
  EXPECT_TRUE(second.closedByPeer());
}

TEST_F(TcpIpcDirectSenderTest, AClientThatDoesNotReadDoesNotStallANonBlockingPass) {
  TcpIpcDirectSender sender;
  configure(sender, 1);
  // 64 MiB is far more than the socket buffers hold, so with a client that never reads the text
  // cannot go out in one pass.
  sender.sendData(std::string(64u << 20, 'x'));
  sender.runStateMachine();
  Client idle(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.runStateMachine();  // returns although the text does not fit
  EXPECT_EQ(sender.errorCode(), TcpIpcDirectSender::kErrorCode);
  EXPECT_EQ(g_stDeviceState.load() & kWarning, kWarning);
}

TEST_F(TcpIpcDirectSenderTest, TheDevicesOwnPortsAreRefused) {
  TcpIpcDirectSender::setCommandPort(32001);
  // With the command port at 32001 the four ports after it are refused as well, and so are 8080
  // and the values 0, -1 and 70000, which are no usable port numbers.
  for (int own : {32001, 32002, 32003, 32004, 32005, 8080, 0, -1, 70000}) {
    EXPECT_FALSE(TcpIpcDirectSender::bIsOutputPortAllowed(own)) << own;
  }
  EXPECT_TRUE(TcpIpcDirectSender::bIsOutputPortAllowed(33000));
  TcpIpcDirectSender sender;
  configure(sender, 1);
  sender.setPort(32005);
  sender.sendData("<R/>");
  sender.runStateMachine();
  // The refused port shows after a run, as the error code and the warning bits.
  EXPECT_EQ(sender.errorCode(), TcpIpcDirectSender::kErrorCode);
  EXPECT_EQ(g_stDeviceState.load() & kWarning, kWarning);
  // A later allowed port is taken up.
  sender.setPort(port);
  // This run starts listening on the new port. The text needs another run once the client is held,
  // and after that the error code is back to 0.
  sender.runStateMachine();
  Client a(port);
  ASSERT_TRUE(holds(sender, 1));
  sender.runStateMachine();
  EXPECT_EQ(received(a), "<R/>");
  EXPECT_EQ(sender.errorCode(), 0);
}

}  // namespace
