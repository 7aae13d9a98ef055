// The message agent driven pass by pass through real channels, with the test in
// the roles of the command thread, the UART side and the UDP endpoint.

#include "evaluation/MessageAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MessageQueue/Channels/BoostQueue.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "environment/Report.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "tests/runtime/TestTree.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

using evaluation_test::forwarded;
using evaluation_test::notice;

// Copies just the first destinationsSize() entries, as the array behind them may be longer than
// the route.
std::vector<EnumThreadID> routeOf(const Message& m) {
  return std::vector<EnumThreadID>(m.m_stThreadMsg.eDestinations,
                                   m.m_stThreadMsg.eDestinations + m.destinationsSize());
}

// The fill has to come first, or it would overwrite the two words. Word 1 marks the image as valid
// and word 2 is its length, as the cases below use them; the fill tells apart images whose words
// are equal.
st_slot image(uint32_t word1, uint32_t word2, uint8_t fill) {
  st_slot slot;
  slot.bytes.fill(fill);
  slot.setWord(1, word1);
  slot.setWord(2, word2);
  return slot;
}

// The agent has no thread here: each call of loop() is one pass on the test's own thread. A test
// therefore queues its input first, runs a pass and then looks into the receiving channels without
// blocking.
class MessageAgentTest : public testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    evaluation_test::openTree();
    resetDeviceStates();
    // The slot, the output flag and the report are shared by the whole process. Left over from an
    // earlier test, they could make the agent send messages that the current test does not expect.
    globals().setSlot(st_slot());
    globals().u32OutputChanged.store(0);
    {
      ReportLock lock;
      g_oReport.m_bEnabled = false;
      g_oReport.m_bNewData = false;
    }
    // A new exchange for each test, so no undelivered message passes from one test to the next.
    // The channels have to be created on it afterwards.
    g_exchange = std::make_shared<Exchange>();
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    uartSide = createBoostChannel(g_exchange, E_THREAD_UART);
    udp = createBoostChannel(g_exchange, E_THREAD_UDP);
    teachPlus = std::make_unique<BoundedChannel>(evaluation, BOUNDED_CHANNEL_DEFAULT_SIZE);
    dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluation, dspClock);
    // Each idle pass as short as the old fixed pause: a test needs no wake-up.
    agent = std::make_unique<MessageAgent>(evaluation, *teachPlus, *dsp, side,
                                           std::chrono::milliseconds(6));
  }
  void TearDown() override {
    // The agent goes first because it works with the other members. The global channel pointer it
    // published is cleared as well, or it would keep this test's evaluation channel alive.
    agent.reset();
    test_tree::vSet(nullptr);
    commandAgentChannel.reset();
    g_exchange.reset();
    globals().setSlot(st_slot());
    ReportLock lock;
    g_oReport.m_bEnabled = false;
  }

  // As the command thread: forwards the request and takes what comes back.
  MessagePtr exchange(MessagePtr request) {
    // The request is in the inbox before the pass, so a single loop() takes it, executes it and
    // sends the answer. A null result means that no reply came.
    command->sendMessage(request);
    agent->loop();
    return command->receiveMessageNonBlocking();
  }

  std::shared_ptr<Channel> command, evaluation, uartSide, udp;
  std::unique_ptr<BoundedChannel> teachPlus;
  // Members are destroyed in reverse order, so the clock outlives dsp, and dsp and side outlive
  // the agent. Keep this order when adding members.
  const SteadyMsClock dspClock;  // the program's: the lists' pauses pass in real time
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> dsp;
  EvaluationSide side{Env::real()};
  std::unique_ptr<MessageAgent> agent;
};

TEST_F(MessageAgentTest, PublishesTheEvaluationChannel) {
  // Neither setup() nor loop() has run yet, so constructing the agent is enough to publish the
  // channel.
  EXPECT_EQ(commandAgentChannel, evaluation);
}

TEST_F(MessageAgentTest, SetupClearsTheStateWordsAndReleasesTheRunEngine) {
  // Takes all units left in the semaphore, so the one found at the end can only come from setup().
  while (g_tskMessageReady.waitFor(0)) {
  }
  g_stDeviceState.store(DEVICE_STATE_SD_CARD | DEVICE_STATE_WARNING);
  g_stTempDeviceState.store(TEMP_DEVICE_STATE_BUSY);
  agent->setup();
  EXPECT_EQ(g_stDeviceState.load(), 0u);
  EXPECT_EQ(g_stTempDeviceState.load(), 0u);
  EXPECT_TRUE(g_tskMessageReady.waitFor(0));
}

TEST_F(MessageAgentTest, AnAnswerGoesBackAlongItsRouteWithItsResult) {
  MessagePtr ok = exchange(forwarded(E_CMD_PRODUCTION_GET_TEMPERATURE));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_EQ(ok->m_stThreadMsg.eResultCode, E_TCP_OK);
  EXPECT_EQ(ok->getDataString(), "42");
  // forwarded() names two hops and sending puts the sender in front. The answer keeps this route
  // and follows it to the last entry instead of getting a new one.
  EXPECT_EQ(routeOf(*ok), (std::vector<EnumThreadID>{E_THREAD_COMMAND, E_THREAD_DSP_CORE,
                                                      E_THREAD_COMMAND}));
  MessagePtr error = exchange(forwarded(E_CMD_PRODUCTION_FL_RESET));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(error->m_stThreadMsg.eResultCode, E_TCP_EXECUTION);
}

// Only what the command thread dispatched is executed.
TEST_F(MessageAgentTest, ATextMessageIsRefusedWithTheLastResultAndTouchesNothing) {
  auto* application = new IDataModApplication();
  test_tree::vSet(application);
  // This request fails with E_TCP_EXECUTION and so sets the last result, which the refused text
  // message then reports.
  ASSERT_TRUE(exchange(forwarded(E_CMD_PRODUCTION_FL_RESET)));
  MessagePtr text = forwarded(E_CMD_PROCESS_DATA_FROM_DISPLAY_SE);
  // The command is one the agent knows; the text format is what gets it refused. The run word
  // staying 0 shows that the payload was not used.
  text->m_stThreadMsg.eMsgFormat = E_FORMAT_TAVO;
  text->setData(std::string(6, '\1'));
  MessagePtr reply = exchange(std::move(text));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(reply->m_stThreadMsg.eResultCode, E_TCP_EXECUTION);
  EXPECT_EQ(application->u64GetRunWord(), 0u);
}

TEST_F(MessageAgentTest, ACreditReturnGetsNoReply) {
  MessagePtr spent = notice(E_CMD_TEACH_PLUS_SEND_STATE_SE);
  // Spends one credit, so a full count at the end proves a return. The notice lands in the
  // evaluation inbox and has to be taken out, or the single pass below would serve it instead of
  // the credit message.
  teachPlus->sendOrDiscardMessage(spent);
  evaluation->receiveMessageNonBlocking();  // what the spent credit carried
  MessagePtr credit = notice(E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE);
  EXPECT_FALSE(exchange(std::move(credit)));
  EXPECT_EQ(teachPlus->stats().credits, BOUNDED_CHANNEL_DEFAULT_SIZE);
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

TEST_F(MessageAgentTest, AChangedSlotImageGoesToTheUartSideOnce) {
  // Five credits cover the two images sent below; none is returned in between.
  BoundedChannel uart(evaluation, 5);
  st_slot cache;
  struct Case {
    const char* name;
    st_slot shared;
    bool sent;
  };
  // The order of the rows matters because the cache is carried along: "unchanged" is held back
  // only because the row before it sent the same image, and the last row differs from it in the
  // fill alone.
  const Case cases[] = {
      {"not marked", image(0, 5, 1), false},
      {"no length", image(1, 0, 1), false},
      {"changed", image(1, 5, 1), true},
      {"unchanged", image(1, 5, 1), false},
      {"changed again", image(1, 5, 2), true},
  };
  for (const Case& c : cases) {
    const st_slot before = cache;
    globals().setSlot(c.shared);
    check_newUartSlotData(uart, cache);
    MessagePtr m = uartSide->receiveMessageNonBlocking();
    EXPECT_EQ(static_cast<bool>(m), c.sent) << c.name;
    if (!m) {
      // An image that is not sent must not enter the cache; otherwise it could later count as
      // already known.
      EXPECT_TRUE(cache == before) << c.name;
      continue;
    }
    EXPECT_TRUE(cache == c.shared) << c.name;
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
    EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_TO_PROCESS_SE);
    // The whole slot is sent, not just the length given in word 2.
    EXPECT_EQ(m->data(), std::vector<uint8_t>(c.shared.bytes.begin(), c.shared.bytes.end()));
  }
}

TEST_F(MessageAgentTest, ADroppedImageIsNotOfferedAgain) {
  BoundedChannel uart(evaluation, 1);
  st_slot cache;
  globals().setSlot(image(1, 5, 1));
  check_newUartSlotData(uart, cache);
  ASSERT_TRUE(uartSide->receiveMessageNonBlocking());
  globals().setSlot(image(1, 5, 2));  // no credit left for it
  check_newUartSlotData(uart, cache);
  // The drop count stays at 1 after this second call: the cache took over the image although it
  // was dropped, so it now counts as unchanged. The UART side gets nothing until the slot changes
  // again.
  check_newUartSlotData(uart, cache);
  EXPECT_FALSE(uartSide->receiveMessageNonBlocking());
  EXPECT_EQ(uart.stats().dropped, 1u);
  EXPECT_TRUE(cache == image(1, 5, 2));
}

TEST_F(MessageAgentTest, TheSlotIsCheckedOnlyAfterOutput) {
  globals().setSlot(image(1, 5, 1));
  // The slot differs from what was sent before, but the output flag is 0, so the pass leaves it
  // alone.
  agent->loop();
  EXPECT_FALSE(uartSide->receiveMessageNonBlocking());
  globals().u32OutputChanged.store(1);
  agent->loop();
  EXPECT_TRUE(uartSide->receiveMessageNonBlocking());
  // The pass clears the flag itself; the run side has to set it again for the next output.
  EXPECT_EQ(globals().u32OutputChanged.load(), 0u);
}

TEST_F(MessageAgentTest, TheReportGoesToTheUdpEndpointOncePerRefresh) {
  {
    ReportLock lock;
    g_oReport.m_bEnabled = true;
    g_oReport.m_s32UdpPort = 40000;
    g_oReport.m_u32IpAddrDst = 0x0100007F;
    // Being enabled is not enough: a report leaves only with new data, so the first pass sends
    // nothing.
    g_oReport.m_bNewData = false;
  }
  agent->loop();
  EXPECT_FALSE(udp->receiveMessageNonBlocking());  // nothing new yet
  {
    ReportLock lock;
    g_oReport.m_bNewData = true;
  }
  agent->loop();
  MessagePtr report = udp->receiveMessageNonBlocking();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_EQ(report->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_REPORT_SE);
  // The port and the target travel in the message header, so the endpoint need not read the shared
  // report for them.
  EXPECT_EQ(report->m_stThreadMsg.u32MsgParam, 40000u);
  EXPECT_EQ(report->m_stThreadMsg.u32ReportIp, 0x0100007Fu);
  EXPECT_NE(report->getDataString().find("Vexalo_Report"), std::string::npos);
  // Sending has cleared the new-data flag, so this pass finds nothing to send.
  agent->loop();
  EXPECT_FALSE(udp->receiveMessageNonBlocking());
  ReportLock lock;
  EXPECT_FALSE(g_oReport.m_bNewData);
}

TEST_F(MessageAgentTest, AnIdlePassPausesAndABusyOneDoesNot) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  agent->loop();
  // The pause is 6 ms; the limit of 5 ms leaves room for the rounding of clocks and timers.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5));
  // All ten requests are queued before the clock starts, so every timed pass has work. Ten idle
  // pauses would take 60 ms, twice the limit below.
  for (int i = 0; i < 10; ++i) {
    MessagePtr m = forwarded(E_CMD_PRODUCTION_GET_TEMPERATURE);
    command->sendMessage(m);
  }
  start = Clock::now();
  for (int i = 0; i < 10; ++i) agent->loop();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(30));
}

// The command thread may be waiting for the agent (the run engine's stop) while
// its inbox is full: the answer waits with the agent, which serves the next
// message, and leaves in its order once there is room.
TEST_F(MessageAgentTest, AnAnswerForAFullInboxWaitsAndTheAgentGoesOn) {
  std::shared_ptr<Channel> filler = createBoostChannel(g_exchange, E_THREAD_DISPLAY);
  // Fills the command inbox to its last place. The fillers keep the command E_CMD_UNKNOWN, which
  // tells them from the answers when the inbox is emptied.
  for (unsigned i = 0; i < BoostQueue::DEFAULT_CAPACITY; ++i) {
    MessagePtr m(new Message());
    m->appendDestination(E_THREAD_COMMAND);
    filler->sendMessage(m);
  }
  std::shared_ptr<Channel> stopChannel =
      createBoostChannel(g_exchange, E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL);
  // Two different commands, so that the order of the waiting answers can be checked later.
  for (EnumMsgCmd cmd : {E_CMD_PRODUCTION_GET_TEMPERATURE, E_CMD_PRODUCTION_FL_RESET}) {
    MessagePtr m = forwarded(cmd);
    command->sendMessage(m);
    agent->loop();  // returns although the answer finds no room
  }
  MessagePtr other = forwarded(E_CMD_PRODUCTION_GET_TEMPERATURE);
  // Entry 2 is the last hop of the route command, evaluation, command. Changing it sends this
  // answer to an inbox with room, which must not wait behind the two held back.
  other->m_stThreadMsg.eDestinations[2] = E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL;
  command->sendMessage(other);
  agent->loop();
  EXPECT_TRUE(stopChannel->receiveMessageNonBlocking());  // another hop is served at once

  // Takes out exactly the fillers; none of the waiting answers may have slipped in between.
  for (unsigned i = 0; i < BoostQueue::DEFAULT_CAPACITY; ++i) {
    EXPECT_EQ(command->receiveMessageNonBlocking()->m_stThreadMsg.eMsgCmd, E_CMD_UNKNOWN);
  }
  // One pass delivers both waiting answers, although no new message has arrived.
  agent->loop();
  MessagePtr first = command->receiveMessageNonBlocking();
  MessagePtr second = command->receiveMessageNonBlocking();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->m_stThreadMsg.eMsgCmd, E_CMD_PRODUCTION_GET_TEMPERATURE);
  EXPECT_EQ(second->m_stThreadMsg.eMsgCmd, E_CMD_PRODUCTION_FL_RESET);
  EXPECT_EQ(routeOf(*first), (std::vector<EnumThreadID>{E_THREAD_COMMAND, E_THREAD_DSP_CORE,
                                                         E_THREAD_COMMAND}));
  // Index 2 is still the last hop: the attempts that found no room neither moved the index nor
  // lengthened the route.
  EXPECT_EQ(first->m_stThreadMsg.destIndex, 2);
}

// With nothing to do the agent waits long; the run engine's wake-up after a report
// refresh ends the wait, and the next pass sends the report.
TEST_F(MessageAgentTest, ALongIdleWaitEndsWhenTheReportIsRefreshed) {
  agent = std::make_unique<MessageAgent>(evaluation, *teachPlus, *dsp, side,
                                         std::chrono::seconds(30));
  {
    ReportLock lock;
    g_oReport.m_bEnabled = true;
  }
  const auto start = std::chrono::steady_clock::now();
  std::thread runEngine([this] {
    // Gives the main thread time to enter its idle wait, so that the wake-up has a wait to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      ReportLock lock;
      g_oReport.m_bNewData = true;
    }
    // Notified after the flag is set and the lock released, so the woken agent finds the new data
    // and need not wait for the lock.
    side.agentWake.vNotify();
  });
  agent->loop();  // nothing yet: waits until the wake-up
  runEngine.join();
  // Far below the 30 s of a full wait, yet generous enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  evaluation->close();  // so that the next idle wait ends at once
  agent->loop();
  EXPECT_TRUE(udp->receiveMessageNonBlocking());
}

// The idle pause ends once a message arrives or the channel is closed for a stop.
TEST_F(MessageAgentTest, AnIdlePauseEndsWhenTheChannelIsClosed) {
  evaluation->close();
  const auto start = std::chrono::steady_clock::now();
  // On a closed channel a pass still returns normally; it just no longer pauses. The limit below
  // is half of what the full pauses would take.
  for (int i = 0; i < 1000; ++i) agent->loop();  // 6 s with every pause taken in full
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
