/*
 * Feeds text to a request handler as if it had been read from a connection, and checks the state,
 * result code and reply bytes that follow. No socket is involved: a probe derived from the handler
 * appends the bytes itself and runs the header evaluation or a single request step. The framing
 * tests cover one read, split reads and surplus bytes. The others cover error replies, the busy
 * counter, log output and the request clock. Error replies are parsed back with the header class,
 * so they are judged by their attributes and not by their exact text.
 */
#include "TCP/jComHandlerBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "utils/ManualEnv.h"

namespace {

// Opens the protected parts of the handler to the tests. The real clock is the default; a test of
// elapsed time hands in its own.
class Probe : public jComHandlerBase {
 public:
  explicit Probe(Env& env = Env::real()) : jComHandlerBase(E_THREAD_TCP, env) {}

  // As a read that brought `bytes`, followed by the header evaluation.
  void receive(const std::string& bytes) {
    m_poReceiveMessage->appendData(bytes);
    // The count has to grow with the data, as it would on a real read, because the handler keeps
    // it apart from the message.
    m_u32ReceivedCount += static_cast<uint32_t>(bytes.size());
    // Also leads back from the payload state, so a second call continues the same request and does
    // not start a new one.
    vSetState(E_STATE_HEADER);
    tavoHeaderStateMachine();
  }
  std::string request() const { return m_poReceiveMessage->getDataString(); }
  // Changes the probe: the bytes beyond the request leave the receive message, so request()
  // returns only the framed request afterwards.
  std::string takeSurplus() {
    std::vector<uint8_t> rest;
    vSplitSurplus(rest);
    return std::string(rest.begin(), rest.end());
  }
  std::string errorReply() const { return std::string(m_oErrorReply.begin(), m_oErrorReply.end()); }
  uint32_t dataLen() const { return m_u32DataLen; }
  bool headerComplete() const { return bHeaderComplete(); }
  // Only records the code; a test that wants the reply calls vErrorHandler next.
  void fail(eResult code) { vSetError(code); }
  void step() { vRequestStep(); }
  void setState(uint32_t state) { vSetState(state); }
};

// One read and what the handler must report after it. headerComplete is needed beside the state
// because E_STATE_PAYLOAD stands both for a header still being collected and for a payload still
// short.
struct FramingCase {
  const char* name;
  std::string bytes;
  uint32_t state;
  eResult result;
  bool headerComplete;
  uint32_t dataLen;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

// Left open on purpose: each case appends further attributes and the closing "/>" itself.
const std::string kRequest = R"(<TAVO DIR="Request" CMD="Device_StateGet")";

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, EvaluatesTheBytesReceivedSoFar) {
  const FramingCase& c = GetParam();
  Probe probe;
  probe.receive(c.bytes);
  EXPECT_EQ(probe.u32GetState(), c.state);
  EXPECT_EQ(probe.eGetResult(), c.result);
  EXPECT_EQ(probe.headerComplete(), c.headerComplete);
  EXPECT_EQ(probe.dataLen(), c.dataLen);
}

// With DATALEN 10 and "abcd" received, 4 of 10 bytes are there, so the request waits in the
// payload state with its header complete; a cut header waits in the same state with it incomplete.
// A rejected DATALEN leaves dataLen at 0. 4294967295 is the largest 32-bit value, so adding the
// header size in 32 bits would wrap to a small request. HeaderTooLong puts 9 bytes before
// kMaxHeaderSize more, which exceeds the bound without an end in sight.
INSTANTIATE_TEST_SUITE_P(
    Requests, Framing,
    ::testing::Values(
        FramingCase{"NoDataLen", kRequest + "/>", E_STATE_COMPLETE, E_TCP_OK, true, 0},
        FramingCase{"PayloadInTheSameRead", kRequest + R"( DATALEN="3"/>abc)", E_STATE_COMPLETE, E_TCP_OK, true, 3},
        FramingCase{"PayloadIncomplete", kRequest + R"( DATALEN="10"/>abcd)", E_STATE_PAYLOAD, E_TCP_OK, true, 10},
        FramingCase{"SplitHeader", R"(<TAVO DIR="Requ)", E_STATE_PAYLOAD, E_TCP_OK, false, 0},
        FramingCase{"SplitElementName", "<TA", E_STATE_PAYLOAD, E_TCP_OK, false, 0},
        FramingCase{"SplitBinaryTrigger", "<TR", E_STATE_PAYLOAD, E_TCP_OK, false, 0},
        FramingCase{"LeadingLineBreaks", "\r\n" + kRequest + "/>", E_STATE_COMPLETE, E_TCP_OK, true, 0},
        FramingCase{"OnlyBlanks", " \r\n", E_STATE_RESET, E_TCP_OK, false, 0},
        FramingCase{"DataLenZero", kRequest + R"( DATALEN="0"/>)", E_STATE_ERROR, jComHandlerBase::kResultRefused, true, 0},
        FramingCase{"DataLenNegative", kRequest + R"( DATALEN="-1"/>)", E_STATE_ERROR, jComHandlerBase::kResultRefused, true, 0},
        FramingCase{"DataLenWouldWrap", kRequest + R"( DATALEN="4294967295"/>)", E_STATE_ERROR, E_TCP_HEADER_GENERAL, true, 0},
        FramingCase{"DataLenHuge", kRequest + R"( DATALEN="99999999999999999999999"/>)", E_STATE_ERROR, E_TCP_HEADER_GENERAL, true, 0},
        FramingCase{"DataLenNoNumber", kRequest + R"( DATALEN="ten"/>)", E_STATE_ERROR, E_TCP_HEADER_GENERAL, true, 0},
        FramingCase{"NotARequest", R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)", E_STATE_ERROR, E_TCP_HEADER_NOT_REQUEST, true, 0},
        FramingCase{"Garbage", "hello", E_STATE_ERROR, E_TCP_HEADER_GENERAL, false, 0},
        FramingCase{"UnknownElement", R"(<TAVOX DIR="Request"/>)", E_STATE_ERROR, E_TCP_HEADER_GENERAL, false, 0},
        FramingCase{"ElementWithoutBlank", "<TAVO\x01", E_STATE_ERROR, E_TCP_HEADER_GENERAL, false, 0},
        FramingCase{"MalformedAttribute", R"(<TAVO DIR=Request/>)", E_STATE_ERROR, E_TCP_HEADER_GENERAL, false, 0},
        FramingCase{"HeaderTooLong", "<TAVO X=\"" + std::string(jComHandlerBase::kMaxHeaderSize, 'a'), E_STATE_ERROR, E_TCP_HEADER_GENERAL, false, 0},
        FramingCase{"UnknownProtocolIsCheckedOnHandOn", kRequest + R"( PROTOCOL="2"/>)", E_STATE_COMPLETE, E_TCP_OK, true, 0}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(FramingAcrossReads, AHeaderSplitOverReadsIsCollected) {
  Probe probe;
  probe.receive(R"(<TAVO DIR="Request" CM)");
  ASSERT_EQ(probe.u32GetState(), E_STATE_PAYLOAD);
  // This read completes the header and brings one of the two payload bytes, so the state stays the
  // same while the length and command become known.
  probe.receive(R"(D="Device_StateGet" DATALEN="2"/>o)");
  ASSERT_EQ(probe.u32GetState(), E_STATE_PAYLOAD);
  EXPECT_EQ(probe.dataLen(), 2u);
  EXPECT_EQ(probe.oGetHeader().getCommand(), E_CMD_STATE_GET);
}

TEST(FramingAcrossReads, BytesBeyondTheRequestAreSplitOffForTheNext) {
  Probe probe;
  const std::string first = kRequest + R"( DATALEN="3"/>abc)";
  const std::string second = kRequest + "/>";
  probe.receive(first + second);
  ASSERT_EQ(probe.u32GetState(), E_STATE_COMPLETE);
  // Split first, then compare: until the split the receive message still holds both requests.
  EXPECT_EQ(probe.takeSurplus(), second);
  EXPECT_EQ(probe.request(), first);
}

// The header is scanned for its end only where new bytes came: every cut of a
// request into two reads, "/" and ">" in different reads among them, and a
// byte-by-byte trickle frame it as one read does.
TEST(FramingAcrossReads, EveryCutFramesAsOneRead) {
  // A request with payload, the short trigger form, a non-request, a malformed attribute and an
  // unknown element, so that errors are compared across cuts as well as successes.
  const std::vector<std::string> requests = {kRequest + R"( DATALEN="2"/>ok)", "<TRG/>",
                                             R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet"/>)",
                                             R"(<TAVO DIR=Request/>)", "<TAVX/>"};
  for (const std::string& bytes : requests) {
    Probe whole;
    whole.receive(bytes);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      Probe split;
      split.receive(bytes.substr(0, cut));
      // A first part may already settle the outcome, as a malformed attribute does before the
      // header ends. The rest is then held back, and the checks below demand the result of the
      // whole read.
      if (split.u32GetState() == E_STATE_PAYLOAD) split.receive(bytes.substr(cut));
      EXPECT_EQ(split.u32GetState(), whole.u32GetState()) << bytes << " cut at " << cut;
      EXPECT_EQ(split.eGetResult(), whole.eGetResult()) << bytes << " cut at " << cut;
      EXPECT_EQ(split.oGetHeader().toString(), whole.oGetHeader().toString()) << bytes << " cut at " << cut;
    }
    Probe trickled;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A new probe is not yet in the payload state, so the first byte is sent unconditionally;
      // after that, feeding stops as soon as the framing has decided.
      if (i > 0 && trickled.u32GetState() != E_STATE_PAYLOAD) break;
      trickled.receive(bytes.substr(i, 1));
    }
    EXPECT_EQ(trickled.u32GetState(), whole.u32GetState()) << bytes;
    EXPECT_EQ(trickled.eGetResult(), whole.eGetResult()) << bytes;
  }
}

// The reset of every endpoint clears the result code: a later close or failure is
// judged by its own code, not by an earlier header error's.
TEST(RequestStep, TheResetStartsEachRequestClean) {
  Probe probe;
  probe.receive("hello");
  ASSERT_EQ(probe.eGetResult(), E_TCP_HEADER_GENERAL);
  probe.step();  // 9: the error reply
  ASSERT_EQ(probe.u32GetState(), E_STATE_WRITE);
  // Stands in for the error reply having been written; the next step then performs the reset.
  probe.setState(E_STATE_RESET);
  probe.step();
  EXPECT_EQ(probe.u32GetState(), E_STATE_IDLE);
  EXPECT_EQ(probe.eGetResult(), E_TCP_OK);
  EXPECT_EQ(probe.request(), "");
}

TEST(FramingLimit, DataLenAboveTheRequestLimitIsRefused) {
  // The limit is static and shared by all handlers, so it is put back before the checks to keep
  // later tests unaffected.
  const uint64_t saved = jComHandlerBase::u64GetMaxRequestSize();
  jComHandlerBase::vSetMaxRequestSize(100);
  Probe atLimit, above;
  atLimit.receive(kRequest + R"( DATALEN="100"/>)");
  above.receive(kRequest + R"( DATALEN="101"/>)");
  jComHandlerBase::vSetMaxRequestSize(saved);
  // Exactly 100 is still allowed and waits for its payload; 101 is the first length refused.
  EXPECT_EQ(atLimit.u32GetState(), E_STATE_PAYLOAD);
  EXPECT_EQ(above.eGetResult(), E_TCP_HEADER_GENERAL);
}

// Parses a reply and demands that the header spans all of it. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
TavoHeader parsed(const std::string& bytes) {
  TavoHeader header;
  EXPECT_EQ(header.fromString(bytes), 0) << bytes;
  EXPECT_EQ(header.size(), bytes.size()) << "an error reply has no payload";
  return header;
}

// The marker keeps a missing attribute apart from one that is present but empty.
std::string attribute(const TavoHeader& header, const char* name) {
  std::string value;
  return header.getAttribute(name, value) == TavoHeader::kFound ? value : "<absent>";
}

TEST(HeaderErrorReply, AfterAParseFailureItIsABareErrorReply) {
  Probe probe;
  probe.receive("hello");
  probe.vErrorHandler(probe.eGetResult());
  ASSERT_EQ(probe.u32GetState(), E_STATE_WRITE);
  const TavoHeader reply = parsed(probe.errorReply());
  EXPECT_EQ(reply.getDirection(), E_DIR_REPLY_ERROR);
  EXPECT_EQ(attribute(reply, "Error"), "Header General Error");
  // No header was parsed from "hello", so there is no command to send back.
  EXPECT_EQ(reply.getCommand(), E_CMD_ALL);
}

TEST(HeaderErrorReply, ANonRequestKeepsOnlyItsCommand) {
  Probe probe;
  probe.receive(R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet" X="1"/>)");
  probe.vErrorHandler(probe.eGetResult());
  const TavoHeader reply = parsed(probe.errorReply());
  EXPECT_EQ(reply.getDirection(), E_DIR_REPLY_ERROR);
  EXPECT_EQ(reply.getCommand(), E_CMD_STATE_GET);
  EXPECT_EQ(attribute(reply, "X"), "<absent>");
  EXPECT_EQ(attribute(reply, "Error"), "Header Not a request");
}

TEST(HeaderErrorReply, ATimeOutKeepsTheRequestButPromisesNoPayload) {
  Probe probe;
  probe.receive(kRequest + R"( NAME="n" DATALEN="10"/>abcd)");
  probe.fail(E_TCP_HEADER_TIMEOUT);
  probe.vErrorHandler(probe.eGetResult());
  const TavoHeader reply = parsed(probe.errorReply());
  EXPECT_EQ(reply.getDirection(), E_DIR_REPLY_ERROR);
  EXPECT_EQ(reply.getCommand(), E_CMD_STATE_GET);
  EXPECT_EQ(attribute(reply, "NAME"), "n");
  // The request's length must not be echoed: the client would take it as 10 payload bytes to
  // follow and wait for them.
  EXPECT_EQ(attribute(reply, "DATALEN"), "<absent>");
  EXPECT_EQ(attribute(reply, "Error"), "Header Timeout");
}

TEST(FramingAcrossReads, ATimeOutWhileCollectingAHeaderIsABareErrorReply) {
  Probe probe;
  // A complete request goes first, so that a header left over from it would show up as
  // E_CMD_STATE_GET in the later time-out reply.
  probe.receive(kRequest + R"( DATALEN="3"/>abc)");
  probe.setState(E_STATE_RESET);
  probe.step();
  probe.receive(R"(<TAVO DIR="Request" CM)");
  ASSERT_EQ(probe.u32GetState(), E_STATE_PAYLOAD);
  probe.fail(E_TCP_HEADER_TIMEOUT);
  probe.vErrorHandler(probe.eGetResult());
  EXPECT_EQ(parsed(probe.errorReply()).getCommand(), E_CMD_ALL);
}

// A null error means that the code leads to no reply, and only the state is checked.
struct GroupCase {
  eResult code;
  uint32_t state;
  const char* error;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << "0x" << std::hex << c.code; }

class ErrorGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ErrorGroups, TheGroupDecidesTheNextState) {
  Probe probe;
  probe.vErrorHandler(GetParam().code);
  EXPECT_EQ(probe.u32GetState(), GetParam().state);
  if (GetParam().error) {
    EXPECT_EQ(attribute(parsed(probe.errorReply()), "Error"), GetParam().error);
  }
}

// Read and socket failures lead to reopening, header errors to a written reply, and the refused
// and unknown-command codes to a reset without one. A header code that has no text of its own gets
// the "Unknown" wording.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorGroups,
    ::testing::Values(GroupCase{E_TCP_READ, E_STATE_OPEN, nullptr},
                      GroupCase{E_TCP_SOCKET_CREATE, E_STATE_OPEN, nullptr},
                      GroupCase{E_TCP_HEADER_PROTOCOL_TYPE, E_STATE_WRITE, "Header Protocol Type Error"},
                      GroupCase{static_cast<eResult>(0x2001), E_STATE_WRITE, "Header Unknown Error"},
                      GroupCase{jComHandlerBase::kResultRefused, E_STATE_RESET, nullptr},
                      GroupCase{E_TCP_UNKNOWN_COMMAND, E_STATE_RESET, nullptr}));

// Carries no data, so what the busy test later parses from the message was put there by the
// handler.
MessagePtr requestFor(EnumMsgCmd command) {
  MessagePtr message(new Message());
  message->m_stThreadMsg.eDir = E_DIR_REQUEST;
  message->m_stThreadMsg.eMsgCmd = command;
  return message;
}

TEST(BusyCounter, ASecondOpenRequestBecomesTheBusyReplyAndBothRepliesBalance) {
  Probe probe;
  MessagePtr first = requestFor(E_CMD_PROJECT_LOAD);
  MessagePtr second = requestFor(E_CMD_STATE_GET);
  EXPECT_FALSE(probe.checkBusyAndRedirectTAVO(first));
  EXPECT_EQ(first->m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_TRUE(probe.checkBusyAndRedirectTAVO(second));
  EXPECT_EQ(second->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  TavoHeader reply;
  ASSERT_EQ(reply.fromVector(second->data()), 0);
  EXPECT_EQ(attribute(reply, "Error"), "Tavo Device Busy");
  EXPECT_EQ(reply.getCommand(), E_CMD_STATE_GET);
  // The refused request counts too, since its busy reply will be subtracted like any other.
  EXPECT_EQ(probe.s32GetBusyCounter(), 2);

  MessagePtr notice = requestFor(E_CMD_PROJECT_CHANGED);
  // Single-ended messages belong to no request, so they neither raise nor lower the counter, which
  // stays at 2.
  notice->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  EXPECT_FALSE(probe.checkBusyAndRedirectTAVO(notice));
  probe.decrementBusyCounter(*notice);
  EXPECT_EQ(probe.s32GetBusyCounter(), 2);

  probe.decrementBusyCounter(*second);
  first->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  probe.decrementBusyCounter(*first);
  // The counter goes from 2 to 1 to 0 with the two replies; this surplus call must leave it at 0
  // and not take it negative.
  probe.decrementBusyCounter(*first);
  EXPECT_EQ(probe.s32GetBusyCounter(), 0);
}

std::string txLog(const std::string& bytes, const std::string& ip = "", uint16_t port = 0) {
  // Built before the capture starts, so anything its construction prints stays out of the result.
  // With the default address and port, the log line shows no peer.
  Probe probe;
  ::testing::internal::CaptureStdout();
  probe.vPrintTxHeaderInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ip, port);
  return ::testing::internal::GetCapturedStdout();
}

TEST(TxLog, ShowsTheHeaderOnlyAndAtMost400Bytes) {
  EXPECT_EQ(txLog(R"(<TAVO DIR="ReplyOk"/>payload)", "10.0.0.2", 7),
            "[E_THREAD_TCP]: TxData(10.0.0.2:7): \n<TAVO DIR=\"ReplyOk\"/>\n");
  // The opening takes 9 bytes, so 391 of the 600 letters fit into the 400.
  EXPECT_EQ(txLog("<TAVO A=\"" + std::string(600, 'a')), "[E_THREAD_TCP]: TxData: \n<TAVO A=\"" +
                                                           std::string(400 - 9, 'a') + "\n");
  // Here the slash is byte 400 and the closing bracket byte 401, and the header is still shown to
  // its end.
  EXPECT_EQ(txLog(std::string(399, 'a') + "/>"), "[E_THREAD_TCP]: TxData: \n" + std::string(399, 'a') + "/>\n");
  // Peer data must never serve as a format string; the conversions have to come out as plain text.
  EXPECT_EQ(txLog("%s%n%s"), "[E_THREAD_TCP]: TxData: \n%s%n%s\n");
  EXPECT_EQ(txLog(""), "");
}

TEST(SecretsInTheLog, PasswordsAreMaskedInReceivedAndWrittenHeaders) {
  Probe probe;
  ::testing::internal::CaptureStdout();
  probe.receive(R"(<TAVO DIR="Request" CMD="Identification_Set" PWD="hunter2"/>)");
  const std::string received = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(received.find("hunter2"), std::string::npos) << received;
  // Proves that the header was logged at all; otherwise the missing password would say nothing
  // about masking.
  EXPECT_NE(received.find("RxDataOk"), std::string::npos);

  // Here the secret sits in a plain VALUE attribute, beside a NAME that speaks of a password.
  const std::string written =
      txLog(R"(<TAVO DIR="ReplyOk" CMD="Configuration_Get" NAME="ftp-passwd" VALUE="s3cret"/>)");
  EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
}

// 999 ms count as 0 seconds, which is not more than 0. At 1000 ms the count is 1, more than 0 but
// not more than 1, and at 2000 ms it passes 1. The manual clock makes these edges exact without
// waiting.
TEST(RequestClock, CountsWholeSeconds) {
  ManualEnv env;
  Probe probe(env);
  probe.vResetTimestamp();
  EXPECT_FALSE(probe.bElapsedMoreThan(0));
  env.advance(std::chrono::milliseconds(999));
  EXPECT_FALSE(probe.bElapsedMoreThan(0));
  env.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(probe.bElapsedMoreThan(0));
  EXPECT_FALSE(probe.bElapsedMoreThan(1));
  env.advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(probe.bElapsedMoreThan(1));
}

}  // namespace
