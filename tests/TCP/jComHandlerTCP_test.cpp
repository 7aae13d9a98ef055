#include "TCP/jComHandlerTCP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "TCP/NoticeSlots.h"
#include "PrivateNetwork.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "TcpTestClient.h"
#include "utils/ManualEnv.h"

namespace {

const bool kPrivate = enterPrivateNetwork();

using namespace std::chrono_literals;

std::atomic<int> g_disconnections{0};
void countDisconnection() { ++g_disconnections; }

const std::string kStateGet = R"(<TAVO DIR="Request" CMD="Device_StateGet"/>)";

// A server on its own thread, with the test standing in for the command thread.
class Server : public ::testing::Test {
 protected:
  void start(int limit, uint16_t port) {
    g_disconnections = 0;
    g_exchange = std::make_shared<Exchange>();
    m_tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
    m_command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    m_server = std::make_unique<jComHandlerTCP>(m_tcp, E_THREAD_TCP, &countDisconnection, limit, *m_env,
                                                &m_notices);
    m_server->vSetWriteWithin(m_writeWithin);
    m_server->eSetIPToConnect("127.0.0.1");
    m_server->eSetTcpPort(port);
    m_runner = std::thread([this] {
      while (!m_stop) m_server->eStateMachine();
    });
  }
  void TearDown() override {
    m_stop = true;
    if (m_server) m_server->vStop();
    if (m_runner.joinable()) m_runner.join();
    m_server.reset();
    m_tcp.reset();
    m_command.reset();
  }

  MessagePtr nextRequest(std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (MessagePtr message = m_command->receiveMessageNonBlocking()) return message;
      std::this_thread::sleep_for(1ms);
    }
    return MessagePtr();
  }
  void reply(MessagePtr& request, const std::string& text) {
    request->setData(text);
    request->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    m_command->sendMessage(request);
  }
  // A reply of `mib` MiB to `request`, far more than the socket buffers hold.
  void replyHuge(MessagePtr& request, unsigned mib) {
    std::string huge = R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet" DATALEN=")" +
                       std::to_string(mib << 20) + R"("/>)";
    huge.append(mib << 20, 'x');
    reply(request, huge);
  }
  // A notice caused by a request on the connection with serial `causedBy` (0: none).
  void notice(EnumMsgCmd command, const std::string& text, uint32_t causedBy) {
    MessagePtr message(new Message());
    message->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    message->m_stThreadMsg.eMsgCmd = command;
    message->setData(text);
    message->m_stThreadMsg.u32Connection = causedBy;
    message->appendDestination(E_THREAD_TCP);
    m_command->sendMessage(message);
  }
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::shared_ptr<Channel> m_tcp;
  std::shared_ptr<Channel> m_command;
  NoticeSlots m_notices;  // outlives the server
  std::unique_ptr<jComHandlerTCP> m_server;
  std::thread m_runner;
  std::atomic<bool> m_stop{false};
  std::chrono::milliseconds m_writeWithin{0};  // 0: the server's own deadline
  ManualEnv m_manual;
  Env* m_env = &Env::real();  // a test of the deadlines points it at m_manual
};

TEST_F(Server, ARequestTravelsToTheCommandThreadAndItsReplyBack) {
  start(1, 41000);
  TcpTestClient client(41000);
  ASSERT_TRUE(client.connected());
  const std::string request = R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="3"/>abc)";
  client.sendText(request);
  MessagePtr received = nextRequest();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->getDataString(), request);
  EXPECT_EQ(received->m_stThreadMsg.eMsgCmd, E_CMD_STATE_GET);
  EXPECT_EQ(received->m_stThreadMsg.eMsgFormat, E_FORMAT_TAVO);
  EXPECT_EQ(received->m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_EQ(received->source(), E_THREAD_TCP);
  EXPECT_EQ(received->nextDestination(), E_THREAD_TCP);
  EXPECT_EQ(received->getSourceIpStr(), "127.0.0.1");
  EXPECT_EQ(received->getSourcePort(), client.localPort());

  reply(received, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet" STATE="0"/>)");
  EXPECT_EQ(client.readReply(), R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet" STATE="0"/>)");
}

TEST_F(Server, RequestsSentTogetherAreAnsweredInTurn) {
  start(1, 41001);
  TcpTestClient client(41001);
  const std::string second = R"(<TAVO DIR="Request" CMD="Device_Trigger"/>)";
  client.sendText(kStateGet + "\r\n" + second);
  MessagePtr first = nextRequest();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getDataString(), kStateGet);
  EXPECT_FALSE(nextRequest(150ms)) << "the second waits for the first reply";
  reply(first, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  MessagePtr next = nextRequest();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->getDataString(), second);
  reply(next, R"(<TAVO DIR="ReplyOk" CMD="Device_Trigger"/>)");
  EXPECT_EQ(attributeOf(client.readReply(), "CMD"), "Device_StateGet");
  EXPECT_EQ(attributeOf(client.readReply(), "CMD"), "Device_Trigger");
}

TEST_F(Server, ASecondRequestWhileTheFirstIsOpenGetsTheBusyReply) {
  start(1, 41002);
  TcpTestClient client(41002);
  client.sendText(R"(<TAVO DIR="Request" CMD="Project_Load"/>)");
  MessagePtr first = nextRequest();
  ASSERT_TRUE(first);
  client.sendText(kStateGet);
  const std::string busy = client.readReply();
  EXPECT_EQ(attributeOf(busy, "Error"), "Tavo Device Busy");
  EXPECT_EQ(attributeOf(busy, "DIR"), "ReplyError");
  EXPECT_EQ(attributeOf(busy, "CMD"), "Device_StateGet");
  EXPECT_FALSE(nextRequest(100ms)) << "the command thread never sees the busy request";

  reply(first, R"(<TAVO DIR="ReplyOk" CMD="Project_Load"/>)");
  EXPECT_EQ(attributeOf(client.readReply(), "CMD"), "Project_Load");
  client.sendText(kStateGet);
  EXPECT_TRUE(nextRequest()) << "answered replies leave the connection free";
}

TEST_F(Server, NoticesReachEveryOtherConnection) {
  start(3, 41003);
  TcpTestClient a(41003), b(41003), c(41003);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 3; }));
  a.sendText(R"(<TAVO DIR="Request" CMD="Project_Load"/>)");
  MessagePtr load = nextRequest();
  ASSERT_TRUE(load);
  notice(E_CMD_PROJECT_CHANGED, R"(<TAVO DIR="ReplyOk" CMD="Project_Changed" NAME="p"/>)",
         load->m_stThreadMsg.u32Connection);
  for (TcpTestClient* other : {&b, &c}) EXPECT_EQ(attributeOf(other->readReply(), "NAME"), "p");
  a.setReceiveTimeout(200ms);
  EXPECT_EQ(a.readReply(), "") << "not to the connection that caused it";

  ::testing::internal::CaptureStdout();
  notice(E_CMD_DEVICE_DISCONNECTED, R"(<TAVO DIR="ReplyOk" CMD="Device_Disconnected"/>)", 0);
  a.setReceiveTimeout(3000ms);
  for (TcpTestClient* each : {&a, &b, &c}) EXPECT_EQ(attributeOf(each->readReply(), "CMD"), "Device_Disconnected");
  std::this_thread::sleep_for(30ms);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("TCP message no output socket available for:(0.0.0.0:0)"), std::string::npos) << log;
}

// An inbox full of replies no longer costs a notice: it comes through the server's
// notice slot, beside the inbox, while the inbox could not take one more message.
// Two loads of the same project while the server is paused are two notices.
TEST_F(Server, ANoticeArrivesWhileTheInboxIsFull) {
  start(2, 41012);
  TcpTestClient a(41012), b(41012);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 2; }));
  size_t fillers = 0;
  {
    // The server's next pass waits here: nothing leaves the inbox meanwhile.
    RecursiveMutexLock hold(m_server->device().connections().mutex());
    std::this_thread::sleep_for(20ms);
    for (;;) {
      MessagePtr filler(new Message());
      filler->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
      filler->setData("<TAVO DIR=\"ReplyOk\" CMD=\"Device_StateGet\"/>");
      filler->setSourceIpPortStr("127.0.0.2", 1);  // no client's
      filler->appendDestination(E_THREAD_TCP);
      if (!m_command->trySendMessage(filler)) break;
      ++fillers;
    }
    for (const char* name : {"p", "p", "q"}) {
      MessagePtr notice(new Message());
      notice->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
      notice->m_stThreadMsg.eMsgCmd = E_CMD_PROJECT_CHANGED;
      notice->setData(std::string("<TAVO DIR=\"ReplyOk\" CMD=\"Project_Changed\" NAME=\"") + name +
                      "\"/>");
      notice->appendDestination(E_THREAD_TCP);
      ASSERT_TRUE(m_notices.bPost(notice));
    }
  }
  ASSERT_GT(fillers, 0u);
  for (TcpTestClient* each : {&a, &b}) {
    for (const char* name : {"p", "p", "q"}) EXPECT_EQ(attributeOf(each->readReply(), "NAME"), name);
    each->setReceiveTimeout(200ms);
    EXPECT_EQ(each->readReply(), "") << "one notice per load";
  }
}

// A client may send a notice's command itself: the answer is its own, and the
// connection is free again afterwards.
TEST_F(Server, ARequestNamingANoticeGetsItsOwnAnswer) {
  start(2, 41011);
  TcpTestClient asker(41011), other(41011);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 2; }));
  for (const char* name : {"Project_Changed", "Device_Disconnected"}) {
    asker.sendText(std::string(R"(<TAVO DIR="Request" CMD=")") + name + R"("/>)");
    MessagePtr request = nextRequest();
    ASSERT_TRUE(request) << name;
    const std::string refusal = std::string(R"(<TAVO DIR="ReplyError" CMD=")") + name +
                                R"(" Error="Tavo Command not supported for that interface"/>)";
    reply(request, refusal);
    EXPECT_EQ(asker.readReply(), refusal) << name;
  }
  other.setReceiveTimeout(200ms);
  EXPECT_EQ(other.readReply(), "") << "an answer is no notice";
  asker.sendText(kStateGet);
  EXPECT_TRUE(nextRequest()) << "the connection is free again";
}

TEST_F(Server, AReplyForAClientThatLeftIsDropped) {
  start(1, 41004);
  MessagePtr request;
  uint16_t port = 0;
  {
    // A reset, not an orderly close: after an end of stream the open request
    // would still be answered.
    TcpTestClient client(41004);
    port = client.localPort();
    client.sendText(kStateGet);
    request = nextRequest();
    ASSERT_TRUE(request);
    client.resetNow();
  }
  ASSERT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }));
  ::testing::internal::CaptureStdout();
  reply(request, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  std::this_thread::sleep_for(50ms);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("TCP message no output socket available for:(127.0.0.1:" + std::to_string(port) + ")"),
            std::string::npos)
      << log;
}

// A reply follows its connection, not its address: a client that connects from
// the port of one that left with its request open is answered busy while that
// request runs, and then reads only its own replies, in order.
TEST_F(Server, AClientFromTheSamePortAsOneThatLeftReadsOnlyItsOwnReplies) {
  start(1, 41018);
  MessagePtr open;
  uint16_t port = 0;
  {
    TcpTestClient asker(41018);
    port = asker.localPort();
    asker.sendText(R"(<TAVO DIR="Request" CMD="Project_Save" DESTINATION="FTP"/>)");
    open = nextRequest();
    ASSERT_TRUE(open);
    asker.resetNow();
  }
  ASSERT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }));
  TcpTestClient next(41018, 200, port);
  ASSERT_TRUE(next.connected()) << next.error();
  ASSERT_EQ(next.localPort(), port);
  next.sendText(kStateGet);
  EXPECT_EQ(attributeOf(next.readReply(), "Error"), "Tavo Device Busy");

  CapturedLog log;
  reply(open, R"(<TAVO DIR="ReplyError" CMD="Project_Save" Error="Tavo Error on File Write"/>)");
  for (const char* command : {"Device_StateGet", "Device_Trigger"}) {
    next.sendText(std::string(R"(<TAVO DIR="Request" CMD=")") + command + R"("/>)");
    MessagePtr request = nextRequest();
    ASSERT_TRUE(request) << "served once the open request is answered";
    reply(request, std::string(R"(<TAVO DIR="ReplyOk" CMD=")") + command + R"("/>)");
    EXPECT_EQ(attributeOf(next.readReply(), "CMD"), command);
  }
  next.setReceiveTimeout(100ms);
  EXPECT_EQ(next.readReply(), "");
  EXPECT_NE(log.text().find("no output socket available for:(127.0.0.1:" + std::to_string(port) + ")"),
            std::string::npos)
      << log.text();
}

// Its payload would otherwise be read as requests, each answered with an error.
TEST_F(Server, ARequestAboveTheSizeLimitIsAnsweredOnceAndItsConnectionClosed) {
  start(1, 41019);
  for (const char* dataLen : {"73400320", "99999999999999999999999"}) {
    SCOPED_TRACE(dataLen);
    TcpTestClient client(41019);
    ASSERT_TRUE(client.connected());
    client.sendText(std::string(R"(<TAVO DIR="Request" CMD="Project_Set" DATALEN=")") + dataLen + R"("/>)");
    client.sendText(std::string(256u << 10, 'x'));
    EXPECT_EQ(attributeOf(client.readReply(), "Error"), "Header General Error");
    EXPECT_TRUE(client.closedByPeer()) << "and nothing else";
    EXPECT_FALSE(nextRequest(10ms));
  }
}

TEST_F(Server, APeerThatClosesAfterAHeaderErrorIsRemovedAtOnce) {
  start(1, 41005);
  {
    TcpTestClient client(41005);
    client.sendText("hello");
    EXPECT_EQ(attributeOf(client.readReply(), "Error"), "Header General Error");
  }
  EXPECT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }, 500ms));
  EXPECT_TRUE(waitFor([&] { return m_server->device().connections().size() == 0; }, 500ms));
  TcpTestClient next(41005);
  EXPECT_TRUE(next.connected()) << "accepting restarts once the only place is free";
}

TEST_F(Server, TheOnlyPlaceIsRefusedToASecondClientUntilTheFirstLeaves) {
  start(1, 41006);
  auto first = std::make_unique<TcpTestClient>(41006);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 1; }));
  std::this_thread::sleep_for(50ms);
  TcpTestClient refused(41006, 1);
  EXPECT_FALSE(refused.connected());
  EXPECT_EQ(refused.error(), ECONNREFUSED);
  first.reset();
  TcpTestClient second(41006);
  EXPECT_TRUE(second.connected());
}

// The only client leaves while its request is at the command thread: the next
// one is accepted at once, answered busy while that request is open, and served
// once its reply (to nobody) is out.
TEST_F(Server, AClientThatLeavesWithARequestOpenFreesThePlaceForTheNext) {
  start(1, 41014);
  MessagePtr open;
  {
    TcpTestClient asker(41014);
    asker.sendText(R"(<TAVO DIR="Request" CMD="Project_Load" SOURCE="FTP"/>)");
    open = nextRequest();
    ASSERT_TRUE(open);
    asker.closeNow();
  }
  TcpTestClient next(41014);
  ASSERT_TRUE(next.connected()) << next.error();
  for (int i = 0; i < 2; ++i) {
    next.sendText(kStateGet);
    const std::string busy = next.readReply();
    EXPECT_EQ(attributeOf(busy, "Error"), "Tavo Device Busy") << busy;
    EXPECT_EQ(attributeOf(busy, "CMD"), "Device_StateGet");
  }
  EXPECT_FALSE(nextRequest(100ms)) << "the command thread never sees a busy request";
  reply(open, R"(<TAVO DIR="ReplyOk" CMD="Project_Load"/>)");
  ASSERT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }));
  next.sendText(kStateGet);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request) << "served once the open request is answered";
  reply(request, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  EXPECT_EQ(attributeOf(next.readReply(), "DIR"), "ReplyOk");
}

// Whatever ends the connection of a client that left before its reply comes (a
// reset, a notice it cannot take, its bound of unsent output), the next client stays
// busy until that reply arrives, then is served.
TEST_F(Server, TheBusyPortOfAClientThatLeftOutlastsItsConnection) {
  enum class Leave { Close, HalfClose, Reset };
  const struct {
    uint16_t port;
    Leave leave;
    std::size_t noticeBytes;   // beyond the socket buffers in all, for a half-close
    const char* endedBy;       // null: the reset ends it before the log is taken
  } cases[] = {
      {41015, Leave::Close, 64, ") failed ("},
      {41016, Leave::HalfClose, 32u << 10, "does not read"},
      {41017, Leave::Reset, 64, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endedBy);
    start(1, c.port);
    MessagePtr open;
    TcpTestClient asker(c.port);
    asker.sendText(R"(<TAVO DIR="Request" CMD="Project_Save" DESTINATION="FTP"/>)");
    open = nextRequest();
    ASSERT_TRUE(open);
    switch (c.leave) {
      case Leave::Close: asker.closeNow(); break;
      case Leave::HalfClose: asker.shutdownSending(); break;
      case Leave::Reset: asker.resetNow(); break;
    }
    TcpTestClient next(c.port);
    ASSERT_TRUE(next.connected()) << next.error();
    CapturedLog log;
    // As if the next client had loaded a project: only the one that left is told.
    // The next client is the next connection the server meets.
    const uint32_t nextConnection = open->m_stThreadMsg.u32Connection + 1;
    const std::string padding(c.noticeBytes, 'p');
    for (int i = 0; i < 4096 && g_disconnections.load() == 0; ++i) {
      notice(E_CMD_PROJECT_CHANGED,
             R"(<TAVO DIR="ReplyOk" CMD="Project_Changed" DATALEN=")" + std::to_string(padding.size()) +
                 R"("/>)" + padding,
             nextConnection);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }));
    if (c.endedBy) EXPECT_NE(log.text().find(c.endedBy), std::string::npos) << log.text().substr(0, 4000);
    next.sendText(kStateGet);
    EXPECT_EQ(attributeOf(next.readReply(), "Error"), "Tavo Device Busy");
    EXPECT_FALSE(nextRequest(100ms)) << "the command thread never sees a busy request";

    reply(open, R"(<TAVO DIR="ReplyError" CMD="Project_Save" Error="Tavo Error on File Write"/>)");
    next.sendText(kStateGet);
    MessagePtr request = nextRequest();
    ASSERT_TRUE(request) << "served once the open request is answered";
    reply(request, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
    EXPECT_EQ(attributeOf(next.readReply(), "DIR"), "ReplyOk");
    TearDown();
    m_stop = false;
  }
}

TEST_F(Server, DataLenZeroEndsTheConnectionWithoutAReply) {
  start(1, 41007);
  TcpTestClient client(41007);
  client.sendText(R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="0"/>)");
  EXPECT_TRUE(client.closedByPeer());
  EXPECT_FALSE(nextRequest(50ms));
}

TEST_F(Server, AReplyThatCannotBeWrittenEndsTheConnection) {
  // The 5 s write deadline, shortened so the test is quick.
  m_writeWithin = 200ms;
  start(1, 41008);
  TcpTestClient client(41008);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 1; }));
  client.sendText(kStateGet);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  // Far more than the socket buffers hold, to a client that does not read.
  replyHuge(request, 64);
  ASSERT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }, 5000ms))
      << "closed after the write deadline";
  client.setReceiveTimeout(3000ms);
  EXPECT_TRUE(client.closedByPeer());
}

TEST_F(Server, AClientThatStopsReadingDoesNotStallTheOthers) {
  m_writeWithin = 1000ms;
  m_env = &m_manual;
  start(2, 41009);
  TcpTestClient stalled(41009), other(41009);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 2; }));
  stalled.sendText(kStateGet);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  replyHuge(request, 32);
  // While the first reply waits for its reader, the other client is served.
  other.sendText(kStateGet);
  request = nextRequest();
  ASSERT_TRUE(request);
  reply(request, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  other.setReceiveTimeout(500ms);
  EXPECT_EQ(other.readReply(), R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  // The stalled reply has its time to be written, and not more.
  m_manual.advance(999ms);
  EXPECT_FALSE(waitFor([&] { return g_disconnections.load() == 1; }, 100ms));
  m_manual.advance(2ms);
  EXPECT_TRUE(waitFor([&] { return g_disconnections.load() == 1; }, 5000ms));
}

// A client that stops reading holds what it is sent only up to its bound: past
// it that connection alone closes, named in the log, and a reader beside it
// hears every notice, in order.
TEST_F(Server, AClientThatStopsReadingIsClosedPastItsBoundAndNoOtherLosesANotice) {
  start(2, 41013);
  TcpTestClient stalled(41013), reader(41013);
  ASSERT_TRUE(waitFor([&] { return m_server->device().connections().size() == 2; }));
  stalled.sendText(kStateGet);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  replyHuge(request, 32);
  // Its first bytes are out: the reply holds the connection's output until the
  // client has taken 32 MiB, so what follows stays unsent in the device, not in the
  // socket buffers. (Notices that came first could all fit in those.)
  const std::string replyStart = R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet")";
  stalled.setReceiveTimeout(3000ms);
  ASSERT_EQ(stalled.receiveBytes(replyStart.size()), replyStart);

  const std::string padding(500, 'p');
  const int count = static_cast<int>(2 * jComHandlerConnection::kMaxUnsentOutputBytes / padding.size());
  CapturedLog log;
  std::thread poster([&] {
    for (int i = 0; i < count; ++i) {
      MessagePtr notice(new Message());
      notice->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
      notice->m_stThreadMsg.eMsgCmd = E_CMD_PROJECT_CHANGED;
      notice->setData(R"(<TAVO DIR="ReplyOk" CMD="Project_Changed" NAME=")" + std::to_string(i) +
                      R"(" PAD=")" + padding + R"("/>)");
      notice->appendDestination(E_THREAD_TCP);
      m_notices.bPost(notice);
    }
  });
  int heard = 0;
  for (; heard < count; ++heard) {
    if (attributeOf(reader.readReply(), "NAME") != std::to_string(heard)) break;
  }
  poster.join();
  const bool closed = waitFor([&] { return g_disconnections.load() == 1; });
  std::this_thread::sleep_for(30ms);
  const std::string text = log.text();
  EXPECT_EQ(heard, count) << "the reader heard every notice in order";
  EXPECT_TRUE(closed);
  stalled.setReceiveTimeout(3000ms);
  EXPECT_TRUE(stalled.closedByPeer());
  const std::string named = "TCP client (127.0.0.1:" + std::to_string(stalled.localPort()) + ") does not read";
  EXPECT_NE(text.find(named), std::string::npos) << text.substr(0, 4000);
}

TEST_F(Server, AClientThatEndsItsSendingStillGetsTheReplyOfItsOpenRequest) {
  start(1, 41010);
  TcpTestClient client(41010);
  client.sendText(kStateGet);
  client.shutdownSending();
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  std::this_thread::sleep_for(50ms);  // the end of stream is read before the reply comes
  reply(request, R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  client.setReceiveTimeout(3000ms);
  EXPECT_EQ(client.readReply(), R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)");
  EXPECT_TRUE(client.closedByPeer()) << "then the connection ends";
}

}  // namespace
