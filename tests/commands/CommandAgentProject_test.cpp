// The project group on the evaluation side: the load group.

#include "commands/CommandAgent.h"

#include <gtest/gtest.h>

#include "commands/RunEngineGate.h"
#include "platform/idata/IDataModApplication.h"
#include "tests/commands/AgentFixture.h"

namespace {

using evaluation_test::forwarded;

// The gate and the load flag are globals that outlive a test, so both are put back before and
// after each one. After SetUp the gate counts as held, which is why a test can expect a load to
// open it without calling holdForLoad first.
class CommandAgentProjectTest : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    g_stopRunEngineAtProjectLoad.vReset();
    g_bIsProjectLoadAction.store(false);
  }
  void TearDown() override {
    g_stopRunEngineAtProjectLoad.vReset();
    g_bIsProjectLoadAction.store(false);
    AgentFixture::TearDown();
  }
};

// An empty record with load routing is a valid request for a new project: it yields an application
// tree, sets the load flag, opens the gate and leaves an update of the node lists pending.
TEST_F(CommandAgentProjectTest, TheStartUpProjectBuildsATreeAndOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // the project record, empty for a new project
  m->setTokenRouting(E_TOKEN_ROUTING_LOAD);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  ASSERT_NE(dynamic_cast<IDataModApplication*>(root), nullptr);
  EXPECT_TRUE(g_bIsProjectLoadAction.load());
  EXPECT_FALSE(g_stopRunEngineAtProjectLoad.bHeldForLoad());
  EXPECT_TRUE(dsp->bNodesListsUpdatePending());
}

TEST_F(CommandAgentProjectTest, EveryLoadCommandReplacesTheTree) {
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_LOAD, E_CMD_PROJECT_SET, E_CMD_PROJECT_CLEAR,
                         E_CMD_PROJECT_CREATE_DEFAULT_TREE, E_CMD_PROJECT_LOAD_DSP}) {
    // Each round starts from a fresh old tree, since the command before it has replaced the last
    // one, and from a gate held again, since that command has opened it.
    delete root;
    root = new IDataModApplication();
    root->vAppendChild(new IDataMod("Module Of The Old Project"));
    const std::string oldModule = "Module Application.Module Of The Old Project";
    g_stopRunEngineAtProjectLoad.holdForLoad();
    MessagePtr m = forwarded(cmd);
    EXPECT_EQ(run(m), E_TCP_OK) << toStringECmd(cmd);
    ASSERT_TRUE(IData::bValidate(root)) << toStringECmd(cmd);
    // A valid root alone would not prove a replacement; the old child must no longer be found by
    // its path either.
    EXPECT_EQ(root->poGetIDataByPath(oldModule), nullptr) << toStringECmd(cmd);
    EXPECT_FALSE(g_stopRunEngineAtProjectLoad.bHeldForLoad()) << toStringECmd(cmd);
  }
}

// A load that did not stop the run engine must not open a gate held for another.
TEST_F(CommandAgentProjectTest, ALoadWithoutAStopLeavesTheGateAsItIs) {
  MessagePtr first = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  ASSERT_EQ(run(first), E_TCP_OK);
  for (int i = 0; i < 3; ++i) {
    MessagePtr clear = forwarded(E_CMD_PROJECT_CLEAR);
    EXPECT_EQ(run(clear), E_TCP_OK);
    EXPECT_FALSE(g_stopRunEngineAtProjectLoad.bHeldForLoad());
  }
  // The three clears ran with the gate already open. Their releases must not be saved up, or this
  // one hold would be cancelled by them and the gate would read as open.
  g_stopRunEngineAtProjectLoad.holdForLoad();
  EXPECT_TRUE(g_stopRunEngineAtProjectLoad.bHeldForLoad());
}

// With neither a record nor load routing the load fails with a file read error and no tree is
// left, yet the gate opens just as after a success.
TEST_F(CommandAgentProjectTest, ARefusedLoadStillOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // and no load routing: nothing to load from
  EXPECT_EQ(run(m), E_TCP_FILE_READ);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(root, nullptr);
  EXPECT_FALSE(g_stopRunEngineAtProjectLoad.bHeldForLoad());
}

// Commands without a row are not executed; the project transfer is not built yet.
TEST_F(CommandAgentProjectTest, UnbuiltCommandsLeaveTheTreeAlone) {
  root = new IDataModApplication();
  const struct {
    EnumMsgCmd cmd;
    eTCP_RESULT result;
  } cases[] = {
      {E_CMD_PROJECT_OCR_TRAIN_LINE, E_TCP_IDATA_EXECUTION},
      {E_CMD_PROJECT_GET_NAME_LIST, E_TCP_IDATA_EXECUTION},
      {E_CMD_PROJECT_CHANGED, E_TCP_IDATA_EXECUTION},
      {E_CMD_PROJECT_SAVE, E_TCP_UNKNOWN_COMMAND},
      {E_CMD_PROJECT_GET, E_TCP_UNKNOWN_COMMAND},
      {E_CMD_PROJECT_GET_SUBTREE, E_TCP_UNKNOWN_COMMAND},
  };
  // The request carries a path and a value of 5, so a command that wrongly wrote to the tree would
  // show in the run word, which must still be 0 afterwards. The gate stays held because none of
  // these commands is a load.
  for (const auto& c : cases) {
    MessagePtr m = forwarded(c.cmd, " PATH=\"Module Application.Run Counter\" VALUE=\"5\"");
    EXPECT_EQ(run(m), c.result) << toStringECmd(c.cmd);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  }
  EXPECT_EQ(static_cast<IDataModApplication*>(root)->u64GetRunWord(), 0u);
  EXPECT_TRUE(g_stopRunEngineAtProjectLoad.bHeldForLoad());
}

}  // namespace
