// The process-data group on the evaluation side.

#include "evaluation/CommandAgent.h"

#include <gtest/gtest.h>

#include "evaluation/DebugInfoProxy.h"
#include "evaluation/NullProxies.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/ProcessGlobals.h"
#include "tests/evaluation/AgentFixture.h"
#include "tests/evaluation/ProxyChannels.h"
#include "tests/platform/idata/CountingTcp.h"
#include "tests/runtime/TestTree.h"

namespace {

using evaluation_test::forwarded;
using evaluation_test::notice;

// Takes one credit of `sender`.
void spend(BoundedChannel& sender) {
  // The message only carries the credit out: after the send the sender has one credit less until a
  // reply is booked to it.
  MessagePtr m = notice(E_CMD_PROCESS_DATA_TO_PROCESS_SE);
  ASSERT_TRUE(sender.sendOrDiscardMessage(m));
}

// Stands in for the UDP proxy in two roles: as IUdp it counts the credit returns that reach it,
// and as ICreditSender it shows its channel to the debug reply. A return is only counted here and
// does not touch `credits`.
class CountingUdp : public IUdp, public ICreditSender {
 public:
  explicit CountingUdp(std::shared_ptr<Channel> channel) : credits(std::move(channel), 5) {}
  void sendData(const std::string&) override {}
  void replyReceived() override { ++replies; }
  void runStateMachine() override {}
  const BoundedChannel& boundedChannel() const override { return credits; }
  BoundedChannel credits;
  int replies = 0;
};

class CountingFtp : public NullFtpProxy {
 public:
  void replyReceived(unsigned code) override { codes.push_back(code); }
  bool isActive() override { return true; }
  std::vector<unsigned> codes;
};

class CommandAgentProcessTest : public AgentFixture {
 protected:
  // The proxies are installed through static setters and would outlive the test. They are cleared
  // before the base class lets go of the evaluation channel, which CountingUdp's own channel still
  // refers to.
  void TearDown() override {
    clearOutputProxies();
    AgentFixture::TearDown();
  }
};

TEST_F(CommandAgentProcessTest, EachCreditReturnGivesItsSenderOneCreditBack) {
  struct Case {
    EnumMsgCmd cmd;
    BoundedChannel* sender;
  };
  const Case cases[] = {
      {E_CMD_PROCESS_DATA_TO_PROCESS_UART_QUEUED_IN_SE, uart.get()},
      {E_CMD_PROCESS_DATA_TO_PROCESS_INET_QUEUED_IN_SE, inetOut.get()},
      {E_CMD_PROCESS_DATA_DISPLAY_QUEUED_IN_SE, displayData.get()},
      {E_CMD_PROCESS_DATA_IO_CONFIG_QUEUED_IN_SE, ioConfig.get()},
  };
  for (const Case& c : cases) {
    spend(*c.sender);
    // Read after spend(), so a sender with 5 credits stands at 4 here and must be back at 5 after
    // the command.
    const uint32_t before = c.sender->stats().credits;
    MessagePtr m = notice(c.cmd);
    EXPECT_EQ(run(m), E_TCP_OK) << toStringECmd(c.cmd);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
    EXPECT_EQ(c.sender->stats().credits, before + 1) << toStringECmd(c.cmd);
    for (const Case& other : cases) {
      if (other.sender == c.sender) continue;
      EXPECT_EQ(other.sender->stats().credits, other.sender->stats().capacity);
    }
    // This further return finds the sender already full. The following rounds expect its credits
    // to equal the capacity, so a surplus return must not lift them to 6 of 5.
    c.sender->replyReceived();
  }
}

TEST_F(CommandAgentProcessTest, TheProxiesCreditReturnsReachTheInstalledProxies) {
  const EnumMsgCmd returns[] = {E_CMD_PROCESS_DATA_BINARY_QUEUED_IN_SE,
                                E_CMD_PROCESS_DATA_TCP_QUEUED_IN_SE,
                                E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE};
  for (EnumMsgCmd cmd : returns) {  // none installed yet
    MessagePtr m = notice(cmd);
    EXPECT_EQ(run(m), E_TCP_OK);
  }
  auto udp = std::make_shared<CountingUdp>(evaluation);
  auto tcp = std::make_shared<CountingTcp>();
  auto ftp = std::make_shared<CountingFtp>();
  IDataDevComUdp::vSetProxy(udp);
  IDataDevComTcpIp::vSetProxy(tcp);
  IDataDevComFtp::vSetProxy(ftp);
  for (EnumMsgCmd cmd : returns) {
    MessagePtr m = notice(cmd);
    // All three messages carry the 7, but only the FTP proxy is handed it, as its code; the other
    // two just count the return.
    m->m_stThreadMsg.u32MsgParam = 7;
    EXPECT_EQ(run(m), E_TCP_OK);
  }
  EXPECT_EQ(udp->replies, 1);
  EXPECT_EQ(tcp->replies, 1);
  // Exactly one code: the returns that were run before the proxies were installed are not
  // delivered later.
  EXPECT_EQ(ftp->codes, std::vector<unsigned>{7});
}

TEST_F(CommandAgentProcessTest, TheDisplayInputIsStoredAndEvaluated) {
  auto* application = new IDataModApplication();
  test_tree::vSet(application);
  MessagePtr m = notice(E_CMD_PROCESS_DATA_FROM_DISPLAY_SE);
  // Little-endian input: the first four bytes 78 56 34 12 give the 32-bit value 0x12345678, the
  // last two CD AB give the 16-bit value 0xABCD.
  const uint8_t input[6] = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
  m->setData(input, sizeof input);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(globals().u32DisplayInput.load(), 0x12345678u);
  EXPECT_EQ(globals().u16DisplayInput.load(), 0xABCDu);
  EXPECT_EQ(application->u64GetRunWord(), 1u);

  MessagePtr shortInput = notice(E_CMD_PROCESS_DATA_FROM_DISPLAY_SE);
  // Five bytes are one short of the 4 + 2 that are needed. The message is refused before the tree
  // is run, so the run word stays at 1.
  shortInput->setData(input, 5);
  EXPECT_EQ(run(shortInput), E_TCP_WRONG_PARAMETER);
  EXPECT_EQ(application->u64GetRunWord(), 1u);
  EXPECT_EQ(globals().u32DisplayInput.load(), 0x12345678u);
}

TEST_F(CommandAgentProcessTest, TheDebugReplyListsTheSendersInOrder) {
  spend(*uart);
  // Teach+ has 5 credits and nothing returns them here: five messages are sent and the sixth is
  // discarded, which the reply shows as Used:5/5 Sent:5 Dropped:1. The send result is ignored
  // because the last one is meant to fail.
  for (int i = 0; i < 6; ++i) {
    MessagePtr m = notice(E_CMD_TEACH_PLUS_SEND_STATE_SE);
    teachPlus->sendOrDiscardMessage(m);
  }
  MessagePtr m = forwarded(E_CMD_PROCESS_DATA_DEBUG);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_EQ(m->getDataString(),
            "[VexaloInetOut Used:0/20 Sent:0 Dropped:0 ]\n"
            "[DisplayI/OConfig Used:0/5 Sent:0 Dropped:0 ]\n"
            "[DisplayData Used:0/5 Sent:0 Dropped:0 ]\n"
            "[TcpIpc Unknown ]\n"
            "[UdpIpc(Proxy) N/A ]\n"
            "[Uart Used:1/5 Sent:1 Dropped:0 ]\n"
            "[Teach+ Used:5/5 Sent:5 Dropped:1 ]\n"
            "[Ftp(Proxy) N/A ]\n");

  // Once the installed proxy is also an ICreditSender, its line changes from N/A to the figures of
  // its channel.
  IDataDevComUdp::vSetProxy(std::make_shared<CountingUdp>(evaluation));
  MessagePtr again = forwarded(E_CMD_PROCESS_DATA_DEBUG);
  run(again);
  EXPECT_NE(again->getDataString().find("[UdpIpc(Proxy) Used:0/5 Sent:0 Dropped:0 ]\n"),
            std::string::npos);
}

TEST_F(CommandAgentProcessTest, WhatTheEvaluationSideDoesNotServeIsAnExecutionError) {
  // Notices of the group for other threads stay single-ended (no reply)...
  for (EnumMsgCmd cmd : {E_CMD_PROCESS_DATA_FROM_PROCESS_SE, E_CMD_PROCESS_DATA_SAVE_BINARY_SE,
                         E_CMD_PROCESS_DATA_REPORT_SE, E_CMD_PROCESS_RECONNECT_PROFINET_SE}) {
    MessagePtr m = notice(cmd);
    EXPECT_EQ(run(m), E_TCP_EXECUTION);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  }
  // ...any other command of the group is answered as an error.
  MessagePtr other = notice(E_CMD_PROCESS_DATA_NEW_INET_CONFIG_SE);
  EXPECT_EQ(run(other), E_TCP_EXECUTION);
  // This message was built by notice() as well, yet it comes back as an error reply: which
  // direction a refused message gets depends on its command, not on how it was sent.
  EXPECT_EQ(other->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
}

}  // namespace
