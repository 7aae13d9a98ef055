// The project group on the evaluation side: the load group.

#include "evaluation/CommandAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "evaluation/EvaluationAccess.h"
#include "environment/EnvLockGuard.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataModApplication.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/evaluation/AgentFixture.h"
#include "runtime/RunEnds.h"
#include "tests/runtime/TestTree.h"

namespace {

using evaluation_test::forwarded;

class CommandAgentProjectTest : public AgentFixture {};

TEST_F(CommandAgentProjectTest, TheStartUpProjectBuildsATreeAndOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // the project record, empty for a new project
  // The routing is what lets an empty record pass as a new project. The same command without it is
  // refused with E_TCP_FILE_READ, see ARefusedLoadStillOpensTheGate.
  m->setTokenRouting(E_TOKEN_ROUTING_LOAD);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  ASSERT_NE(dynamic_cast<IDataModApplication*>(test_tree::root()), nullptr);
  EXPECT_TRUE(side.bIsProjectLoadAction.load());
  EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
  EXPECT_TRUE(dsp->bNodesListsUpdatePending());
}

TEST_F(CommandAgentProjectTest, EveryLoadCommandReplacesTheTree) {
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_LOAD, E_CMD_PROJECT_SET, E_CMD_PROJECT_CLEAR,
                         E_CMD_PROJECT_CREATE_DEFAULT_TREE, E_CMD_PROJECT_LOAD_DSP}) {
    test_tree::vSet(new IDataModApplication());
    // A marker that no new project contains: when its path no longer resolves, the old tree has
    // really been replaced and not just added to.
    test_tree::root()->vAppendChild(new IDataMod("Module Of The Old Project"));
    const std::string oldModule = "Module Application.Module Of The Old Project";
    // The load of the previous round opened the gate, so it is stopped again; otherwise the check
    // at the end of the round would hold without the load doing anything.
    side.stopRunEngineAtProjectLoad.stopForLoad();
    MessagePtr m = forwarded(cmd);
    evaluation_test::asNewProject(m);
    EXPECT_EQ(run(m), E_TCP_OK) << toStringECmd(cmd);
    // Ends the test on a missing or invalid tree, before the next line goes through its root.
    ASSERT_TRUE(IData::bValidate(test_tree::root())) << toStringECmd(cmd);
    EXPECT_EQ(test_tree::root()->poGetIDataByPath(oldModule), nullptr) << toStringECmd(cmd);
    EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bStoppedForLoad()) << toStringECmd(cmd);
  }
}

// The play semaphore is taken and given back by the one mode the load read at
// its start, whatever TeachPlusPlay does while the tree is slow to build.
TEST_F(CommandAgentProjectTest, ThePlaySemaphoreStaysOneUnitAcrossAModeChangeDuringALoad) {
  // The variable is changed under the environment's lock because the load reads it from another
  // thread.
  auto setPlay = [](bool on) {
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setValue("TeachPlusPlay", on ? "1" : "0");
  };
  ::setenv("OMBREL_TREE_BUILD_MS", "300", 1);
  for (bool before : {true, false}) {
    setPlay(before);
    side.stopRunEngineAtProjectLoad.stopForLoad();
    MessagePtr m = forwarded(E_CMD_PROJECT_CLEAR);
    evaluation_test::asNewProject(m);
    std::thread load([&] { EXPECT_EQ(run(m), E_TCP_OK); });
    // The load is inside the tree build now, holding what it took.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // About 100 ms into a build of 300 ms, so the load starts in one mode and finishes in the
    // other.
    setPlay(!before);
    load.join();
    cSemaphore& play = side.myCATP_Play.m_oPlaySemaphore;
    // Exactly one unit must be left, so the first wait succeeds and the second fails. A load that
    // went by the mode at its end would take a unit and keep it, leaving 0, or give back one it
    // never took, leaving 2.
    EXPECT_TRUE(play.waitFor(0)) << "from mode " << before;
    EXPECT_FALSE(play.waitFor(0)) << "from mode " << before;
    // Puts back the unit taken by the check, for the next round.
    play.post();
  }
  ::unsetenv("OMBREL_TREE_BUILD_MS");
  // The last round leaves the variable at 1, and g_oEnvEntry is a global that outlives the test.
  setPlay(false);
}

// A load that did not stop the run engine must not open a gate stopped for another.
TEST_F(CommandAgentProjectTest, ALoadWithoutAStopLeavesTheGateAsItIs) {
  MessagePtr first = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  ASSERT_EQ(run(evaluation_test::asNewProject(first)), E_TCP_OK);
  for (int i = 0; i < 3; ++i) {
    MessagePtr clear = forwarded(E_CMD_PROJECT_CLEAR);
    evaluation_test::asNewProject(clear);
    EXPECT_EQ(run(clear), E_TCP_OK);
    EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
  }
  side.stopRunEngineAtProjectLoad.stopForLoad();
  // The three loads without a stop must not be saved up as openings: if each counted as one, this
  // single stop would be outweighed and the gate would stay open.
  EXPECT_TRUE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
}

TEST_F(CommandAgentProjectTest, ARefusedLoadStillOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // and no load routing: nothing to load from
  EXPECT_EQ(run(m), E_TCP_FILE_READ);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(test_tree::root(), nullptr);
  // The gate is stopped when the test begins, so the failed load has to open it too; otherwise the
  // run engine would stand still after one bad project.
  EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
}

// Commands without a row are not executed.
TEST_F(CommandAgentProjectTest, UnbuiltCommandsLeaveTheTreeAlone) {
  test_tree::vSet(new IDataModApplication());
  const struct {
    EnumMsgCmd cmd;
    eTCP_RESULT result;
  } cases[] = {
      {E_CMD_PROJECT_OCR_TRAIN_LINE, E_TCP_IDATA_EXECUTION},
      {E_CMD_PROJECT_GET_NAME_LIST, E_TCP_IDATA_EXECUTION},
      {E_CMD_PROJECT_CHANGED, E_TCP_IDATA_EXECUTION},
  };
  for (const auto& c : cases) {
    // A path and a value are given, so the refusal does not come from missing attributes.
    MessagePtr m = forwarded(c.cmd, " PATH=\"Module Application.Run Counter\" VALUE=\"5\"");
    EXPECT_EQ(run(m), c.result) << toStringECmd(c.cmd);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  }
  EXPECT_EQ(static_cast<IDataModApplication*>(test_tree::root())->u64GetRunWord(), 0u);
  // Unlike a load that fails, a command that is not executed leaves the gate stopped.
  EXPECT_TRUE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
}

class CommandAgentProjectNodesTest : public CommandAgentProjectTest {
 protected:
  void SetUp() override {
    CommandAgentProjectTest::SetUp();
    test_tree::vSet(DefaultTree::poBuild());
  }
  uint64_t runs() const {
    return static_cast<IDataModApplication*>(test_tree::root())->u64GetRunWord();
  }
  std::string payload(const Message& m) const {
    std::string all(m.data().begin(), m.data().end());
    return all;
  }
};

TEST_F(CommandAgentProjectNodesTest, ASuccessfulSetCommitsAndRunsOnce) {
  MessagePtr m = forwarded(E_CMD_PROJECT_SET_NODE,
                           " PATH=\"Module Application.Module Evaluation.Int\" VALUE=\"3\"");
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  // One run for the accepted value. The refused "x" below is no integer and must not cause
  // another, so the count stays at 1.
  EXPECT_EQ(runs(), 1u);
  MessagePtr bad = forwarded(E_CMD_PROJECT_SET_NODE,
                             " PATH=\"Module Application.Module Evaluation.Int\" VALUE=\"x\"");
  EXPECT_EQ(run(bad), E_TCP_IDATA_INVALID_VALUE);
  EXPECT_EQ(bad->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(runs(), 1u);
}

TEST_F(CommandAgentProjectNodesTest, GetNodeWithoutPathIsAnExecutionError) {
  MessagePtr m = forwarded(E_CMD_PROJECT_GET_NODE);
  EXPECT_EQ(run(m), E_TCP_IDATA_EXECUTION);
  // Without a path this command succeeds, unlike the one above.
  MessagePtr name = forwarded(E_CMD_PROJECT_GET_NAME);
  EXPECT_EQ(run(name), E_TCP_OK);
}

TEST_F(CommandAgentProjectNodesTest, ABinaryLengthBeyondThePayloadIsRefused) {
  auto* binary = dynamic_cast<IDataBinary*>(
      test_tree::root()->poGetIDataByPath("Module Application.Module Evaluation.Binary"));
  // The payload holds the four bytes "ABCD", so 5 is the smallest length that is too long. The
  // negative ones would turn into huge sizes if they were converted to unsigned before the check.
  for (const char* length : {"-4", "100000", "-2147483648", "5"}) {
    MessagePtr m = forwarded(E_CMD_PROJECT_SET_BINARY,
                             std::string(" PATH=\"Module Application.Module Evaluation.Binary\"") +
                                 " DATALEN=\"" + length + "\"");
    m->appendData("ABCD");
    EXPECT_EQ(run(m), E_TCP_IDATA_INVALID_PATH) << length;
    EXPECT_TRUE(binary->bytes().empty());
  }
  EXPECT_EQ(runs(), 0u);
}

TEST_F(CommandAgentProjectNodesTest, CameraImageContentTypes) {
  MessagePtr png = forwarded(E_CMD_PROJECT_GET_CAM_IMAGE, " CONTENT_TYPE=\"png\"");
  EXPECT_EQ(run(png), E_TCP_WRONG_PARAMETER);
  MessagePtr jpg = forwarded(E_CMD_PROJECT_GET_CAM_IMAGE);
  EXPECT_EQ(run(jpg), E_TCP_OK);
  // Without a CONTENT_TYPE the image is a JPEG, which begins with the bytes FF D8.
  EXPECT_EQ(jpg->m_stThreadMsg.u32MsgParam, 0x12u);
  ASSERT_GT(jpg->getDataSize(), 4u);
  EXPECT_EQ(jpg->data()[0], 0xFF);
  EXPECT_EQ(jpg->data()[1], 0xD8);
}

TEST_F(CommandAgentProjectNodesTest, CellRangesAreBoundedByTheSheet) {
  const std::string sheet = " PATH=\"Module Application.Module Spreadsheet\"";
  // The ranges end at the largest 32-bit number. Counting 0 to 4294967295 in 32 bits wraps to 0,
  // and a loop up to and including that end would not stop, so the range has to be held against
  // the sheet first.
  MessagePtr huge = forwarded(E_CMD_PROJECT_SPREADSHEET_SET_CELL,
                              sheet + " CELLS=\"0-4294967295@0-4294967295\" VALUE=\"1\"");
  EXPECT_EQ(run(huge), E_TCP_IDATA_EXECUTION);
  MessagePtr colour = forwarded(E_CMD_PROJECT_SPREADSHEET_SET_CELL,
                                sheet + " CELLS=\"1@1\" TEXTCOLOR=\"255\"");
  EXPECT_EQ(run(colour), E_TCP_OK);
  EXPECT_EQ(runs(), 0u);  // colours alone need no update
  MessagePtr other = forwarded(E_CMD_PROJECT_SPREADSHEET_DELETE_CELLS,
                               " PATH=\"Module Application.Module Evaluation.Int\" CELLS=\"1@1\"");
  EXPECT_EQ(run(other), E_TCP_IDATA_EXECUTION);
}

// A read of the project or a subtree and the run engine's next run.
class CommandAgentProjectReadTest : public CommandAgentProjectNodesTest {
 protected:
  void SetUp() override {
    CommandAgentProjectNodesTest::SetUp();
    // Two runs put the counter at 2, so that a trigger value of 0 differs from one taken now.
    runOnce();
    runOnce();
  }
  void TearDown() override {
    // The engine thread uses the tree and `env`, so it has to finish before the base class takes
    // them down; destroying a thread that is still joinable would end the process.
    if (engine.joinable()) engine.join();
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setValue("TeachPlusPlay", "0");
    CommandAgentProjectNodesTest::TearDown();
  }
  void runOnce() {
    test_tree::root()->vRun(IData::kRunModeNormal);
    test_tree::root()->vPostRun(IData::kRunModeNormal);
  }
  // One run once the reader waits, under the tree; `ran` is set before the tree is free.
  void runLater() {
    engine = std::thread([this] {
      // Waits until the reader sleeps on `env`. A run made earlier could be over before the read
      // began, and then the wait would not be tested.
      EXPECT_TRUE(env.awaitSleepers(1));
      // This succeeds only if the waiting reader has given up the tree; were it to sleep while
      // holding it, neither thread could go on.
      ePendOnIDataSemaphore();
      runOnce();
      g_oRunEnds.vCount();  // as every runner of the tree does
      ran.store(true);
      vReleaseIDataSemaphore();
    });
  }
  std::thread engine;
  // Atomic because the tests read it before the engine thread is joined, which happens in
  // TearDown().
  std::atomic<bool> ran{false};
};

// After a trigger the project read waits for the run the trigger caused.
TEST_F(CommandAgentProjectReadTest, AGetAfterATriggerReadsTheTriggeredRun) {
  side.validState.preferNewData = true;
  // The trigger is set at the present count, 2: no run has followed it yet, so the read must wait
  // for the third.
  side.validState.triggerRunCounter = runs();
  // Started before the command, since run() blocks this thread until the engine has made its run.
  runLater();
  CapturedLog log;
  MessagePtr m = forwarded(E_CMD_PROJECT_GET);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_FALSE(side.validState.preferNewData);
  EXPECT_TRUE(log.contains("[pendOnValidState] Waited")) << log.text();
}

// The subtree read asks for a run after its own moment, even when the counter
// moved since the trigger.
TEST_F(CommandAgentProjectReadTest, ASubtreeReadWaitsForARunAfterItself) {
  side.validState.preferNewData = true;
  side.validState.triggerRunCounter = 0;  // the counter moved since
  runLater();
  MessagePtr m =
      forwarded(E_CMD_PROJECT_GET_SUBTREE, " PATH=\"Module Application.Module Evaluation\"");
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_TRUE(ran.load());
  // The read replaced the 0 by the count at its own start, 2, so the two earlier runs did not
  // satisfy it and only the third did.
  EXPECT_EQ(side.validState.triggerRunCounter, 2u);
  EXPECT_FALSE(side.validState.preferNewData);
}

// In teach-plus playback the reads take the tree as it is: the wait's request stays.
TEST_F(CommandAgentProjectReadTest, PlaybackReadsTakeTheTreeDirectly) {
  {
    // The block ends the lock before the commands run, as the agent consults the same environment.
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setValue("TeachPlusPlay", "1");
  }
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_GET, E_CMD_PROJECT_GET_SUBTREE}) {
    // No engine thread runs here and the manual clock stands still, so a read that waited would
    // not return. Both requests are set anew for each command and must still be there afterwards.
    side.validState.preferNewData = true;
    side.validState.preferValidData = true;
    MessagePtr m = forwarded(cmd, " PATH=\"Module Application\"");
    EXPECT_EQ(run(m), E_TCP_OK) << toStringECmd(cmd);
    EXPECT_TRUE(side.validState.preferNewData);
    EXPECT_TRUE(side.validState.preferValidData);
  }
}

}  // namespace
