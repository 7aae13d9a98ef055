// The device and process-data groups on the command thread: what is answered here,
// what goes to the evaluation side and how its answers become replies.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/idata/ProcessGlobals.h"
#include "tests/commands/CommandHandlerFixture.h"

namespace {

// Takes the header from m_oHeaderData when the message has one there, as a reply with a separate
// payload does, and otherwise from the start of the data. The preset text survives a failed
// lookup, so a missing attribute can be told from one that is present but empty.
std::string attribute(const Message& m, const std::string& name) {
  TavoHeader h;
  EXPECT_EQ(h.fromVector(m.m_oHeaderData.empty() ? m.data() : m.m_oHeaderData), 0);
  std::string value = "(absent)";
  h.getAttribute(name, value);
  return value;
}

// The request arrives routed TCP, command, TCP. Forwarding inserts the evaluation side and a
// second visit to the command thread, so the handler sees the answer and can turn it into a reply
// before the client gets it.
const std::vector<EnumThreadID> kForwardedRoute{E_THREAD_TCP, E_THREAD_COMMAND, E_THREAD_DSP_CORE,
                                                E_THREAD_COMMAND, E_THREAD_TCP};

class CommandHandlerMiscTest : public CommandHandlerTest {
 protected:
  // Sends the request from the command port, lets the evaluation side answer and
  // returns the client's reply.
  MessagePtr roundTrip(MessagePtr request, EnumDirection dir, eTCP_RESULT code,
                       const std::string& payload, Message* seen = nullptr) {
    // Two turns of the handler are needed: the first step forwards the request, the second
    // completes the answer. A test that calls this must not step in between.
    send(*tcp, std::move(request));
    step();
    MessagePtr atEvaluation = evaluation->receiveMessageNonBlocking();
    EXPECT_TRUE(atEvaluation) << "not forwarded";
    // Nothing reached the evaluation side, so there is nothing to answer; whatever the handler
    // replied at once is returned after the failure is recorded.
    if (!atEvaluation) return tcp->receiveMessageNonBlocking();
    EXPECT_EQ(routeOf(*atEvaluation), kForwardedRoute);
    // Only the routing part is copied, and before the answer overwrites direction and code, so the
    // caller sees it as the evaluation side received it.
    if (seen) seen->m_stThreadMsg = atEvaluation->m_stThreadMsg;
    atEvaluation->m_stThreadMsg.eDir = dir;
    atEvaluation->m_stThreadMsg.eResultCode = code;
    // Without a payload of its own the answer keeps the request's, header and all.
    if (!payload.empty()) atEvaluation->setData(payload);
    evaluation->sendMessage(atEvaluation);
    step();
    return tcp->receiveMessageNonBlocking();
  }
};

// The direction of the answer decides between OK and error, and the result code only picks the
// error text: an error direction with E_TCP_OK still becomes "Tavo Execution Error". Attributes
// such as TYPE and NAME are added to OK replies only, so the error rows expect "(absent)", while a
// trigger sent without a name gets an empty NAME.
TEST_F(CommandHandlerMiscTest, ForwardedCommandsAreCompletedFromTheAnswer) {
  struct Case {
    EnumMsgCmd cmd;
    const char* attributes;
    EnumDirection dir;
    eTCP_RESULT code;
    const char* payload;  // the answer's; empty keeps the request's
    const char* error;    // empty: an OK reply
    const char* name;     // an attribute the reply carries, or nullptr
    const char* value;
  } cases[] = {
      {E_CMD_ABORT, "", E_DIR_REPLY_OK, E_TCP_OK, "", "", nullptr, nullptr},
      {E_CMD_ABORT, "", E_DIR_REPLY_ERROR, E_TCP_OK, "", "Tavo Execution Error", nullptr, nullptr},
      {E_CMD_TEST_VS, "", E_DIR_REPLY_ERROR, E_TCP_IDATA_EXECUTION, "",
       "Tavo IData Error: Execution", nullptr, nullptr},
      {E_CMD_TEST_VS, "", E_DIR_REPLY_OK, E_TCP_OK, "", "", nullptr, nullptr},
      {E_CMD_OPTIC_TYPE, "", E_DIR_REPLY_OK, E_TCP_OK, "C-Mount", "", "TYPE", "C-Mount"},
      {E_CMD_OPTIC_TYPE, "", E_DIR_REPLY_ERROR, E_TCP_OK, "C-Mount", "Tavo Execution Error",
       "TYPE", "(absent)"},
      {E_CMD_REPORT_STOP, "", E_DIR_REPLY_OK, E_TCP_OK, "", "", nullptr, nullptr},
      {E_CMD_REPORT_START, " UDP_PORT=\"0\"", E_DIR_REPLY_ERROR, E_TCP_WRONG_PARAMETER, "",
       "Tavo Wrong Parameter", nullptr, nullptr},
      {E_CMD_TRIGGER, " NAME=\"cam\"", E_DIR_REPLY_OK, E_TCP_OK, "", "", "NAME", "cam"},
      {E_CMD_TRIGGER, "", E_DIR_REPLY_OK, E_TCP_OK, "", "", "NAME", ""},
      {E_CMD_TRIGGER, " NAME=\"cam\"", E_DIR_REPLY_ERROR, E_TCP_DEVICE_NOT_AVAILABLE, "",
       "Device not available", "NAME", "(absent)"},
      // An error answer that names no code is still an error.
      {E_CMD_TRIGGER, " NAME=\"cam\"", E_DIR_REPLY_ERROR, E_TCP_OK, "", "Tavo Execution Error",
       "NAME", "(absent)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.cmd) + c.attributes + " " + (*c.error ? c.error : "ok"));
    MessagePtr reply = roundTrip(textRequest(req(c.cmd, c.attributes)), c.dir, c.code, c.payload);
    ASSERT_TRUE(reply);
    const Reply r = parse(*reply);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.dir, *c.error ? E_DIR_REPLY_ERROR : E_DIR_REPLY_OK);
    EXPECT_EQ(attribute(*reply, "CMD"), text(c.cmd));
    EXPECT_EQ(r.payloadSize, r.headerSize) << "the header alone";
    if (c.name) {
      EXPECT_EQ(attribute(*reply, c.name), c.value);
    }
  }
  // Checked after the whole table, so error answers must clear the busy bit as well as OK ones.
  EXPECT_FALSE(busy());
}

// The report address comes from the peer address of the connection, in the byte order inet_addr
// gives; the port is not part of it. The preset 0x01020304 must be overwritten in every row, with
// 0 when there is no peer, or a client could have the report sent elsewhere.
TEST_F(CommandHandlerMiscTest, TheReportGoesToTheRequestersAddress) {
  struct Case {
    EnumMsgCmd cmd;
    const char* peer;  // nullptr: no peer address, as from the request API
    uint32_t expected;
  } cases[] = {
      {E_CMD_REPORT_START, "192.0.2.7", inet_addr("192.0.2.7")},
      {E_CMD_REPORT_STOP, "10.1.2.3", inet_addr("10.1.2.3")},
      {E_CMD_REPORT_START, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer ? c.peer : "no peer");
    MessagePtr request = textRequest(req(c.cmd));
    if (c.peer) request->setSourceIpPortStr(c.peer, 40000);
    request->m_stThreadMsg.u32ReportIp = 0x01020304;  // never taken from the client
    Message seen;
    MessagePtr reply = roundTrip(std::move(request), E_DIR_REPLY_OK, E_TCP_OK, "", &seen);
    ASSERT_TRUE(reply);
    EXPECT_EQ(seen.m_stThreadMsg.u32ReportIp, c.expected);
    EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);
  }
}

// The short request is parsed as the same trigger command, but its reply is one of two fixed
// texts. The result code is lost on the way: a missing device gives the plain error text, with the
// direction still set to error.
TEST_F(CommandHandlerMiscTest, ABinaryTriggerGetsTheShortReply) {
  struct Case {
    EnumDirection dir;
    eTCP_RESULT code;
    const char* reply;
  } cases[] = {
      {E_DIR_REPLY_OK, E_TCP_OK, "<TOk/>"},
      {E_DIR_REPLY_ERROR, E_TCP_DEVICE_NOT_AVAILABLE, "<TErr/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    MessagePtr request = textRequest("<TRG/>");
    ASSERT_EQ(request->m_stThreadMsg.eMsgCmd, E_CMD_TRIGGER);
    MessagePtr reply = roundTrip(std::move(request), c.dir, c.code, "");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getDataString(), c.reply);
    EXPECT_EQ(reply->m_stThreadMsg.eDir, c.dir);
  }
  EXPECT_FALSE(busy());
}

TEST_F(CommandHandlerMiscTest, TheStateIsAnsweredHere) {
  // The top bit is set on purpose: 0x80000008 is 2147483648 + 8 = 2147483656, which would come out
  // negative if it were printed as a signed 32-bit number.
  g_stDeviceState.store(0x80000008u);
  // From the read-only port too: neither command writes the environment.
  MessagePtr reply = exchange(*readOnly, textRequest(req(E_CMD_STATE_GET)), *readOnly);
  ASSERT_TRUE(reply);
  EXPECT_EQ(attribute(*reply, "STATE"), "2147483656");
  EXPECT_EQ(parse(*reply).payloadSize, parse(*reply).headerSize);

  reply = exchange(*tcp, textRequest(req(E_CMD_STATE_CLEAR)), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);
  EXPECT_EQ(g_stDeviceState.load(), 0u);
  reply = exchange(*tcp, textRequest(req(E_CMD_STATE_GET)), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(attribute(*reply, "STATE"), "0");
  // Covers all three exchanges above: none of them may leave a request on the evaluation channel.
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

TEST_F(CommandHandlerMiscTest, CommandsNotBuiltHereAreUnknown) {
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  // Raw numbers cast to the command type and sent as binary requests; the refusal still comes back
  // as a text header with an Error attribute.
  for (uint32_t cmd : {0x1000u, 0x1014u, 0x1029u, 0x4000u, 0x4009u, 0x4015u}) {
    MessagePtr reply = exchange(*api, binaryRequest(static_cast<EnumMsgCmd>(cmd)), *api);
    ASSERT_TRUE(reply) << std::hex << cmd;
    EXPECT_EQ(parse(*reply).error, "Tavo Unknown Command") << std::hex << cmd;
  }
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

class ProcessDebugTest : public CommandHandlerMiscTest {
 protected:
  void TearDown() override {
    // An ASSERT that fails leaves its test at once, with a flag perhaps still set. The flags are
    // global, so clearing them here keeps later tests from being routed through the inet thread.
    for (auto& flag : globals().au8RoutingFlags) flag.store(0);
    CommandHandlerMiscTest::TearDown();
  }
};

// Here the lines are the data and the header travels apart from them, so DATALEN counts the lines
// alone: 34 bytes, the newline included.
TEST_F(ProcessDebugTest, TheDebugLinesAreTheReplysPayload) {
  const std::string lines = "[Uart Used:0/5 Sent:0 Dropped:0 ]\n";
  MessagePtr reply = roundTrip(textRequest(req(E_CMD_PROCESS_DATA_DEBUG)), E_DIR_REPLY_OK,
                               E_TCP_OK, lines);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->getDataString(), lines);
  EXPECT_EQ(attribute(*reply, "DIR"), "ReplyOk");
  EXPECT_EQ(attribute(*reply, "DATALEN"), std::to_string(lines.size()));

  // The same lines come with an error answer, but they must be dropped: the client gets only the
  // header with the error.
  reply = roundTrip(textRequest(req(E_CMD_PROCESS_DATA_DEBUG)), E_DIR_REPLY_ERROR,
                    E_TCP_IDATA_EXECUTION, lines);
  ASSERT_TRUE(reply);
  const Reply r = parse(*reply);
  EXPECT_EQ(r.error, "Tavo IData Error: Execution");
  EXPECT_EQ(r.payloadSize, r.headerSize);
}

TEST_F(ProcessDebugTest, EitherRoutingFlagSendsTheRequestThroughInet) {
  // The fixture has no inet channel, so the test opens one to receive the request in that thread's
  // place.
  std::shared_ptr<Channel> inet = createBoostChannel(g_exchange, E_THREAD_INET);
  for (unsigned flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    globals().au8RoutingFlags[flag].store(1);
    send(*tcp, textRequest(req(E_CMD_PROCESS_DATA_DEBUG)));
    step();
    MessagePtr atInet = inet->receiveMessageNonBlocking();
    ASSERT_TRUE(atInet);
    // The detour is on the way out only: inet comes before the evaluation side, and the answer
    // goes straight back to the command thread.
    EXPECT_EQ(routeOf(*atInet),
              (std::vector<EnumThreadID>{E_THREAD_TCP, E_THREAD_COMMAND, E_THREAD_INET,
                                         E_THREAD_DSP_CORE, E_THREAD_COMMAND, E_THREAD_TCP}));
    EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
    // Cleared so that the next round proves the other flag works on its own.
    globals().au8RoutingFlags[flag].store(0);
  }
}

// With a routing flag set, forwarding needs three more destinations: inet, evaluation and the
// return to the command thread. Only two slots are left, so the request must be refused without a
// partial route.
TEST_F(ProcessDebugTest, AFullRouteIsRefusedWhole) {
  globals().au8RoutingFlags[0].store(1);
  MessagePtr request = textRequest(req(E_CMD_PROCESS_DATA_DEBUG));
  // Room for the two evaluation hops but not for the third.
  while (request->destinationsSize() < ThreadMsg::MAX_DESTINATIONS - 2) {
    request->appendDestination(E_THREAD_TCP);
  }
  MessagePtr reply = exchange(*tcp, std::move(request), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
  // The size is what it was before the attempt, so none of the three hops was left in the route.
  EXPECT_EQ(reply->destinationsSize(), ThreadMsg::MAX_DESTINATIONS - 2);
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

}  // namespace
