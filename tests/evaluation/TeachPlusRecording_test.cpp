// The recorder (command side) and the recording agent (evaluation side) wired
// as in the process: START through the agent and back, samples through a real
// teach-plus sender of five credits into the command channel, credits back.
// The run engine's recorded run is played by hand, so a run without credit can
// be made exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/ProjectDspFunctions.h"
#include "platform/archive/Archiver.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IData.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "teachplus/CommandAgentTeachPlusRecord.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "tests/runtime/TestTree.h"

namespace {

using evaluation_test::forwarded;

class TeachPlusRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    evaluation_test::openTree();
    getTPRecord()->vInit();
    target = testing::TempDir() + "recording_" + std::to_string(::getpid()) + ".q_p";
    std::remove(target.c_str());
    g_exchange = std::make_shared<Exchange>();
    dsp = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    sender = std::make_unique<BoundedChannel>(dsp, BOUNDED_CHANNEL_DEFAULT_SIZE);
    test_tree::vSet(DefaultTree::poBuild());
    // The recorder's own messages go straight to the agent, as the message agent would take them.
    recorder = std::make_unique<CommandHandlerTeachPlusRecord>(
        command, [this](MessagePtr& m) { agent.Execute(*m, *sender); }, target);
  }
  void TearDown() override {
    recorder.reset();
    test_tree::vSet(nullptr);
    dsp->close();
    command->close();
    g_exchange.reset();
    getTPRecord()->vInit();
  }

  // START through both sides; the reply's direction.
  EnumDirection start(int images) {
    MessagePtr m = forwarded(E_CMD_TEACH_PLUS_START, " IMAGECOUNT=\"" + std::to_string(images) + "\"");
    TavoHeader header;
    header.fromBytes(m->data().data(), m->data().size());
    if (recorder->R_StartRequest(*m, header) != 0) return E_DIR_UNKNOWN;
    agent.Execute(*m, *sender);
    const EnumDirection dir = m->m_stThreadMsg.eDir;
    TavoHeader reply;
    recorder->R_StartReply(*m, reply, nullptr);
    return dir;
  }
  void cancel() {
    MessagePtr m = forwarded(E_CMD_TEACH_PLUS_CANCEL);
    agent.Execute(*m, *sender);
    TavoHeader reply;
    recorder->R_CancelReply(*m, reply);
  }
  // One recorded run as the run engine makes it.
  int run() {
    cTeachPlusRecord& record = *getTPRecord();
    if (record.captureState.load() != cTeachPlusRecord::kCaptureRequested) return -1;
    record.captureState.store(cTeachPlusRecord::kCaptureRunning);
    test_tree::root()->vRun(IData::kRunModeNormal);
    record.captureState.store(cTeachPlusRecord::kCaptureDone);
    return record.active.load() == 1 ? agent.SaveToArm(*sender) : -1;
  }
  // The samples waiting on the command channel, stored; how many.
  int deliver() {
    int n = 0;
    while (MessagePtr m = command->receiveMessageNonBlocking()) {
      recorder->R_Save(*m, m->m_stThreadMsg.eMsgCmd, false);
      ++n;
    }
    return n;
  }
  // The recording's record members (name and size) in archive order.
  std::vector<std::pair<std::string, size_t>> records() {
    std::vector<std::pair<std::string, size_t>> out;
    Archive::Archiver archive(target, "r", 0);
    for (const std::string& name : archive.list(Archive::NoFilter{})) {
      if (name.rfind("Device Input/", 0) != 0) continue;
      VectorAdapter bytes;
      archive.extract(bytes, name);
      out.emplace_back(name, bytes.size());
    }
    return out;
  }

  std::string target;
  std::shared_ptr<Channel> dsp;
  std::shared_ptr<Channel> command;
  std::unique_ptr<BoundedChannel> sender;
  CommandAgentTeachPlusRecord agent{&Q_P_ProjectDspFunctions::onProjectSave};
  std::unique_ptr<CommandHandlerTeachPlusRecord> recorder;
};

std::string recordName(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "Device Input/%010d.bmp", id);
  return name;
}

TEST_F(TeachPlusRecording, ARunWithoutCreditLeavesAnEmptyRecordAndTheRecordingCompletes) {
  ASSERT_EQ(start(8), E_DIR_REPLY_OK);
  EXPECT_EQ(getDownloadCounter(), 8);
  // Five samples take the five credits; the sixth run finds none.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(run(), 0) << i;
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(sender->stats().dropped, 1u);
  EXPECT_EQ(deliver(), 5);
  EXPECT_EQ(getDownloadCounter(), 3);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(run(), 0);
  // The evaluation side is done; the command side completes with the seven it got.
  EXPECT_EQ(getTPRecord()->active.load(), 0u);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(deliver(), 2);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(getDownloadCounter(), 0);
  EXPECT_EQ(sender->stats().credits, BOUNDED_CHANNEL_DEFAULT_SIZE);
  const auto stored = records();
  ASSERT_EQ(stored.size(), 8u);
  for (int id = 0; id < 8; ++id) {
    // Stored in arrival order, the free id last, filled with an empty record.
    const int at = id < 5 ? id : (id == 5 ? 7 : id - 1);
    EXPECT_EQ(stored[static_cast<size_t>(at)].first, recordName(id));
    EXPECT_EQ(stored[static_cast<size_t>(at)].second == 0, id == 5) << id;
  }
}

TEST_F(TeachPlusRecording, LateSamplesAfterACancelAreDroppedWithTheirCreditsBack) {
  ASSERT_EQ(start(10), E_DIR_REPLY_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(run(), 0);
  // Three stored, one still on its way when the cancel completes.
  MessagePtr late;
  for (int i = 0; i < 3; ++i) {
    MessagePtr m = command->receiveMessageNonBlocking();
    ASSERT_TRUE(m);
    recorder->R_Save(*m, m->m_stThreadMsg.eMsgCmd, false);
  }
  cancel();
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(run(), -1);  // nothing more is recorded
  EXPECT_EQ(deliver(), 1);
  EXPECT_EQ(getDownloadCounter(), 0);  // never below 0
  EXPECT_EQ(sender->stats().credits, BOUNDED_CHANNEL_DEFAULT_SIZE);
  const auto stored = records();
  ASSERT_EQ(stored.size(), 3u);
  for (int id = 0; id < 3; ++id) EXPECT_EQ(stored[static_cast<size_t>(id)].first, recordName(id));
}

TEST_F(TeachPlusRecording, ASecondStartReplacesTheFirstAndIgnoresItsSamples) {
  ASSERT_EQ(start(10), E_DIR_REPLY_OK);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(run(), 0);
  // The first recording's samples are still on their way when it is replaced.
  ASSERT_EQ(start(2), E_DIR_REPLY_OK);
  EXPECT_EQ(deliver(), 2);
  EXPECT_EQ(getDownloadCounter(), 2);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(deliver(), 2);
  EXPECT_FALSE(recorder->isRecording());
  const auto stored = records();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].first, recordName(0));
  EXPECT_EQ(stored[1].first, recordName(1));
}

TEST_F(TeachPlusRecording, AStartWithoutATreeFailsAndLeavesNothingWaiting) {
  test_tree::vSet(nullptr);
  EXPECT_EQ(start(5), E_DIR_REPLY_ERROR);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(getDownloadCounter(), 0);
  // The run engine evaluates normally again, so a later tree runs.
  EXPECT_EQ(getTPRecord()->captureState.load(), cTeachPlusRecord::kCaptureIdle);
  EXPECT_EQ(getTPRecord()->active.load(), 0u);
}

TEST_F(TeachPlusRecording, StartCountsOutsideOneTo32767AreRefusedBeforeAnythingIsCreated) {
  for (int images : {0, -3, 32768}) {
    MessagePtr m = forwarded(E_CMD_TEACH_PLUS_START, " IMAGECOUNT=\"" + std::to_string(images) + "\"");
    TavoHeader header;
    header.fromBytes(m->data().data(), m->data().size());
    EXPECT_EQ(recorder->R_StartRequest(*m, header), E_TCP_EXECUTION) << images;
  }
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(std::fopen(target.c_str(), "r"), nullptr);
}

}  // namespace
