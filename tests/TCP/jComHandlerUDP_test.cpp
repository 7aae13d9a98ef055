/*
 * Tests a UDP command endpoint from outside through real sockets and from inside through message
 * channels. A datagram sent to port 32003 goes through the endpoint's state machine and surfaces
 * on the command channel, where the test inspects it and may send the same message back as the
 * reply. Replies and header errors are then read from port 32004, and status and process data from
 * port 32002. The base fixture runs the state machine on a thread. The driven variant calls it
 * from the test itself, so that timeouts and intervals can be checked to the millisecond on a
 * manual clock.
 */
#include "TCP/jComHandlerUDP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "PrivateNetwork.h"
#include "TcpTestClient.h"
#include "UdpTestSocket.h"
#include "environment/EnvLockGuard.h"
#include "TCP/EndpointSettings.h"
#include "environment/EnvironmentFactory.h"
#include "runtime/DeviceState.h"
#include "utils/ManualEnv.h"

namespace {

// Initialising this constant makes the call during static initialisation, before a test opens a
// socket on one of the fixed ports.
const bool kPrivate = enterPrivateNetwork();

using namespace std::chrono_literals;

const std::string kUnknown = R"(<TAVO DIR="Request" CMD="No_Such_Cmd"/>)";

// ASSERT_TRUE returns from this helper alone: after a failed set the test is marked as failed but
// carries on.
void setEnv(const char* key, const std::string& value) {
  EnvLockGuard lock(g_oEnvEntry);
  ASSERT_TRUE(g_oEnvEntry.setValue(key, value)) << key;
}

// The endpoint on its own thread, with the test standing in for the command thread
// and the evaluation side. A test of its timed duties runs the passes itself
// (driven), so the manual clock moves only between passes.
class Udp : public ::testing::Test {
 protected:
  virtual bool driven() const { return false; }
  void SetUp() override {
    {
      EnvLockGuard lock(g_oEnvEntry);
      EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
    }
    // The lambda captures nothing of the fixture, so it stays valid after the test. It takes the
    // lock for each lookup because the endpoint may read settings on its own thread while a test
    // changes them through setEnv.
    vSetEndpointSettingReader([](const std::string& key) {
      EnvLockGuard lock(g_oEnvEntry);
      return g_oEnvEntry.getValueByName(key);
    });
    setEnv("ipaddr", "127.0.0.1");
    setEnv("netmask", "255.0.0.0");
    // Zero turns the periodic state broadcast off. Otherwise it would mix with the process data
    // that another test reads from the same port, 32002.
    setEnv("udp_state_interval", "0");
    jIODeviceSettingsUDP::vSetStatusSourceIP("127.0.0.1");
    jIODeviceSettingsUDP::vSetStatusBroadcastIP("127.255.255.255");
    g_exchange = std::make_shared<Exchange>();
    m_udp = createBoostChannel(g_exchange, E_THREAD_UDP);
    m_command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    m_endpoint = std::make_unique<jComHandlerUDP>(m_udp, E_THREAD_UDP, m_env);
    if (driven()) {
      pump();  // opens the sockets
    } else {
      m_runner = std::thread([this] {
        while (!m_stop) m_endpoint->eStateMachine();
      });
      std::this_thread::sleep_for(100ms);  // its first pass opens the sockets
    }
    // Replies and errors to port 32004 inside the subnet.
    m_replies = std::make_unique<UdpTestSocket>("0.0.0.0", 32004);
    ASSERT_TRUE(m_replies->bound());
  }
  // The order matters: the flag and vStop end the loop, the join waits for its last pass, and the
  // endpoint is destroyed only then, because the thread calls it through m_endpoint. In driven
  // mode no thread was started, so joinable() is false.
  void TearDown() override {
    m_stop = true;
    m_endpoint->vStop();
    if (m_runner.joinable()) m_runner.join();
    m_endpoint.reset();
  }

  // Driven: enough passes for a datagram or a message to go all the way through.
  void pump() {
    for (int i = 0; i < 10; ++i) m_endpoint->eStateMachine();
  }

  // Polls until a message arrives and returns an empty pointer at the deadline. The deadline runs
  // on the real steady clock, not on m_env, so waiting here never brings the endpoint's own
  // timeouts closer. In driven mode each round also runs the passes that could produce the
  // message.
  MessagePtr nextRequest(std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (driven()) pump();
      if (MessagePtr message = m_command->receiveMessageNonBlocking()) return message;
      std::this_thread::sleep_for(1ms);
    }
    return MessagePtr();
  }
  // Turns the received message itself into the reply, so its source, port and parsed header go
  // back with it. The direction is E_DIR_REPLY_OK even when the payload is an error text.
  void reply(MessagePtr& request, const std::string& payload, const std::string& headerBuffer = "") {
    request->setData(payload);
    request->m_oHeaderData.assign(headerBuffer.begin(), headerBuffer.end());
    request->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    m_command->sendMessage(request);
  }
  // Sends an unrequested message to the endpoint. For a report, param carries the destination port
  // and reportIp the address in network byte order, as inet_addr returns it.
  void fromEvaluation(EnumMsgCmd command, const std::string& payload, uint32_t param, uint32_t reportIp) {
    MessagePtr message(new Message());
    message->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    message->m_stThreadMsg.eMsgCmd = command;
    message->m_stThreadMsg.u32MsgParam = param;
    message->m_stThreadMsg.u32ReportIp = reportIp;
    message->setData(payload);
    message->appendDestination(E_THREAD_UDP);
    m_command->sendMessage(message);
  }

  ManualEnv m_env;
  std::shared_ptr<Channel> m_udp;
  std::shared_ptr<Channel> m_command;
  std::unique_ptr<jComHandlerUDP> m_endpoint;
  std::unique_ptr<UdpTestSocket> m_replies;
  std::thread m_runner;
  // Atomic because the test's thread sets it while the runner thread reads it before each pass.
  std::atomic<bool> m_stop{false};
};

TEST_F(Udp, ARequestFromTheSubnetIsAnsweredAtPort32004WithThePayloadOnly) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("127.0.0.1", 32003, kUnknown);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->getDataString(), kUnknown);
  EXPECT_EQ(request->m_stThreadMsg.eMsgCmd, E_CMD_UNKNOWN);
  EXPECT_EQ(request->m_stThreadMsg.eMsgFormat, E_FORMAT_TAVO);
  EXPECT_EQ(request->m_stThreadMsg.u32MsgParam, 0u);
  EXPECT_EQ(request->source(), E_THREAD_UDP);
  EXPECT_EQ(request->getSourcePort(), client.port());
  ASSERT_NE(request->parsedHeader(), nullptr);
  EXPECT_EQ(request->parsedHeader()->size(), kUnknown.size());

  // The header buffer is filled with a marker text. The exact comparison below fails if any of it
  // reaches the wire along with the payload.
  reply(request, R"(<TAVO DIR="ReplyError" Error="Tavo Unknown Command"/>)", "<not sent/>");
  EXPECT_EQ(m_replies->receive(), R"(<TAVO DIR="ReplyError" Error="Tavo Unknown Command"/>)");
}

TEST_F(Udp, BroadcastRequestsAreReceivedToo) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("255.255.255.255", 32003, kUnknown);
  EXPECT_TRUE(nextRequest());
}

TEST_F(Udp, ABinaryTriggerBecomesTheTriggerCommand) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("127.0.0.1", 32003, "<TRG/>");
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->m_stThreadMsg.eMsgCmd, E_CMD_TRIGGER);
  EXPECT_EQ(request->m_stThreadMsg.eMsgFormat, E_FORMAT_BINARY);
  EXPECT_EQ(request->m_stThreadMsg.u32MsgParam, 1u);
  // The endpoint's parse goes with it: the command thread does not parse again.
  ASSERT_NE(request->parsedHeader(), nullptr);
  EXPECT_EQ(request->parsedHeader()->getProtocol(), TavoHeader::kProtocolBinaryTrigger);
}

TEST_F(Udp, ARequesterOutsideTheSubnetGetsABroadcastToItsOwnPort) {
  setEnv("ipaddr", "10.1.1.1");
  setEnv("netmask", "255.255.255.0");
  UdpTestSocket client("0.0.0.0", 0);  // receives the broadcast to its port
  client.sendTo("127.0.0.1", 32003, kUnknown);
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  reply(request, "<TAVO DIR=\"ReplyOk\"/>");
  EXPECT_EQ(client.receive(), "<TAVO DIR=\"ReplyOk\"/>");
  // Silence is expected here, so a short wait is enough. The timeout goes back to 3 s below, where
  // an error reply is due.
  m_replies->setTimeout(200ms);
  EXPECT_EQ(m_replies->receive(), "");

  // A header error still goes to port 32004.
  client.sendTo("127.0.0.1", 32003, R"(<TAVO DIR="Request" CMD="Device_StateGet" PROTOCOL="2"/>)");
  m_replies->setTimeout(3000ms);
  EXPECT_EQ(attributeOf(m_replies->receive(), "Error"), "Header Protocol Type Error");
}

TEST_F(Udp, AContinuationCompletesTheRequestOnlyFromItsSender) {
  UdpTestSocket a("127.0.0.1", 0), b("127.0.0.1", 0);
  const std::string header = R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="5"/>)";
  a.sendTo("127.0.0.1", 32003, header);
  // Gives the running endpoint time to take the header first, so that the five bytes meet a
  // request that is already open.
  std::this_thread::sleep_for(50ms);
  a.sendTo("127.0.0.1", 32003, "abcde");
  MessagePtr request = nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->getDataString(), header + "abcde");
  EXPECT_EQ(request->getSourcePort(), a.port());

  a.sendTo("127.0.0.1", 32003, header);
  std::this_thread::sleep_for(50ms);
  b.sendTo("127.0.0.1", 32003, kUnknown);
  request = nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->getDataString(), kUnknown) << "another host's datagram is a request of its own";
  EXPECT_EQ(request->getSourcePort(), b.port());
  // The second request from a still lacks its five bytes, and the datagram from b must not have
  // completed it.
  EXPECT_FALSE(nextRequest(100ms));
}

// The override already takes effect in Udp::SetUp, because gtest calls SetUp after the whole
// object is constructed.
class UdpDriven : public Udp {
 protected:
  bool driven() const override { return true; }
};

// Five whole seconds of silence are allowed; the sixth ends the request.
TEST_F(UdpDriven, AnIncompleteRequestTimesOut) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("127.0.0.1", 32003, R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="5"/>ab)");
  pump();
  m_replies->setTimeout(50ms);
  // Only two of the five announced bytes have come. At 5.999 s five whole seconds have passed,
  // which is still allowed; the next millisecond makes it six.
  m_env.advance(6s - 1ms);
  pump();
  EXPECT_EQ(m_replies->receive(), "");
  m_env.advance(1ms);
  pump();
  EXPECT_EQ(attributeOf(m_replies->receive(), "Error"), "Header Timeout");
  client.sendTo("127.0.0.1", 32003, kUnknown);
  EXPECT_TRUE(nextRequest()) << "the endpoint serves the next request";
}

// A continuation restarts the silence.
TEST_F(UdpDriven, AContinuationRestartsTheTimeOut) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("127.0.0.1", 32003, R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="5"/>ab)");
  pump();
  m_env.advance(4s);
  // Brings the payload to four of five bytes, so the request stays open. The next check comes 4 s
  // + 5.999 s = 9.999 s after the first datagram, long past the limit if the silence had not
  // restarted here.
  client.sendTo("127.0.0.1", 32003, "cd");
  pump();
  m_replies->setTimeout(50ms);
  m_env.advance(6s - 1ms);
  pump();
  EXPECT_EQ(m_replies->receive(), "");
  m_env.advance(1ms);
  pump();
  EXPECT_EQ(attributeOf(m_replies->receive(), "Error"), "Header Timeout");
}

// Driven: once the passes are done, a reply would already be on its way.
TEST_F(UdpDriven, DataLenZeroIsDroppedWithoutAReply) {
  UdpTestSocket client("127.0.0.1", 0);
  client.sendTo("127.0.0.1", 32003, R"(<TAVO DIR="Request" CMD="Device_StateGet" DATALEN="0"/>)");
  pump();
  m_replies->setTimeout(50ms);
  EXPECT_EQ(m_replies->receive(), "");
  // The request must not reach the command side either, so it is neither answered nor passed on.
  EXPECT_FALSE(nextRequest(20ms));
}

TEST_F(UdpDriven, TheDeviceStateIsBroadcastAtTheIntervalAndNotAtZero) {
  UdpTestSocket status("0.0.0.0", 32002);
  status.setTimeout(50ms);
  g_stDeviceState.store(0x42);
  setEnv("udp_state_interval", "2");
  m_env.advance(1s);  // a change is seen within a second
  pump();
  EXPECT_EQ(status.receive(), "");
  // The interval counts from the pass at 1 s that noticed the setting. Nothing is due at 2.999 s,
  // and the first broadcast comes at 3 s.
  m_env.advance(2s - 1ms);
  pump();
  EXPECT_EQ(status.receive(), "") << "before the interval";
  m_env.advance(1ms);
  pump();
  std::string from;
  EXPECT_EQ(status.receive(&from), "DeviceState: 0x00000042");
  // This is the status source address given in SetUp, not one picked by the system.
  EXPECT_EQ(from, "127.0.0.1");
  m_env.advance(2s);
  pump();
  EXPECT_EQ(status.receive(), "DeviceState: 0x00000042") << "and again";

  setEnv("udp_state_interval", "0");
  // Runs a pass after each second, so the change to zero is noticed early. Five seconds would hold
  // two broadcasts at the old interval of 2 s.
  for (int second = 0; second < 5; ++second) {
    m_env.advance(1s);
    pump();
  }
  EXPECT_EQ(status.receive(), "");
  // The device state is global and outlives the fixture, so it is put back for later tests.
  g_stDeviceState.store(0);
}

TEST_F(Udp, ProcessDataIsBroadcastAndItsCreditReturned) {
  UdpTestSocket results("0.0.0.0", 32002);
  fromEvaluation(E_CMD_PROCESS_DATA_UDP_SEND_DATA_SE, "result;1", 0, 0);
  EXPECT_EQ(results.receive(), "result;1");
  // After sending, the endpoint posts a message of its own to the command channel. That message is
  // the credit, and it arrives without any request from the network.
  MessagePtr credit = nextRequest();
  ASSERT_TRUE(credit);
  EXPECT_EQ(credit->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE);
}

TEST_F(Udp, AReportToTheDeviceItselfGoesToLoopback) {
  UdpTestSocket listener("127.0.0.1", 0);
  // The report address equals the ipaddr set in SetUp, which is what makes this a report to the
  // device itself.
  fromEvaluation(E_CMD_PROCESS_DATA_REPORT_SE, "<Report/>", listener.port(), inet_addr("127.0.0.1"));
  EXPECT_EQ(listener.receive(), "<Report/>");
}

}  // namespace
