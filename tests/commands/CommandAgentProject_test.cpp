// The project group on the evaluation side: the load group.

#include "commands/CommandAgent.h"

#include <gtest/gtest.h>

#include "platform/idata/IDataModApplication.h"
#include "tests/commands/AgentFixture.h"

namespace {

using evaluation_test::forwarded;

class CommandAgentProjectTest : public AgentFixture {};

TEST_F(CommandAgentProjectTest, TheStartUpProjectBuildsATreeAndOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // the project record, empty for a new project
  m->setTokenRouting(E_TOKEN_ROUTING_LOAD);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  ASSERT_NE(dynamic_cast<IDataModApplication*>(root), nullptr);
  EXPECT_TRUE(side.bIsProjectLoadAction.load());
  EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bHeldForLoad());
  EXPECT_TRUE(dsp->bNodesListsUpdatePending());
}

TEST_F(CommandAgentProjectTest, EveryLoadCommandReplacesTheTree) {
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_LOAD, E_CMD_PROJECT_SET, E_CMD_PROJECT_CLEAR,
                         E_CMD_PROJECT_CREATE_DEFAULT_TREE, E_CMD_PROJECT_LOAD_DSP}) {
    delete root;
    root = new IDataModApplication();
    root->vAppendChild(new IDataMod("Module Of The Old Project"));
    const std::string oldModule = "Module Application.Module Of The Old Project";
    side.stopRunEngineAtProjectLoad.holdForLoad();
    MessagePtr m = forwarded(cmd);
    EXPECT_EQ(run(m), E_TCP_OK) << toStringECmd(cmd);
    ASSERT_TRUE(IData::bValidate(root)) << toStringECmd(cmd);
    EXPECT_EQ(root->poGetIDataByPath(oldModule), nullptr) << toStringECmd(cmd);
    EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bHeldForLoad()) << toStringECmd(cmd);
  }
}

// A load that did not stop the run engine must not open a gate held for another.
TEST_F(CommandAgentProjectTest, ALoadWithoutAStopLeavesTheGateAsItIs) {
  MessagePtr first = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  ASSERT_EQ(run(first), E_TCP_OK);
  for (int i = 0; i < 3; ++i) {
    MessagePtr clear = forwarded(E_CMD_PROJECT_CLEAR);
    EXPECT_EQ(run(clear), E_TCP_OK);
    EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bHeldForLoad());
  }
  side.stopRunEngineAtProjectLoad.holdForLoad();
  EXPECT_TRUE(side.stopRunEngineAtProjectLoad.bHeldForLoad());
}

TEST_F(CommandAgentProjectTest, ARefusedLoadStillOpensTheGate) {
  MessagePtr m = forwarded(E_CMD_PROJECT_INIT_DSP_SE);
  m->clearData();  // and no load routing: nothing to load from
  EXPECT_EQ(run(m), E_TCP_FILE_READ);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(root, nullptr);
  EXPECT_FALSE(side.stopRunEngineAtProjectLoad.bHeldForLoad());
}

TEST_F(CommandAgentProjectTest, TheOtherCommandsAreNotServedYet) {
  root = new IDataModApplication();
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_GET_NODE, E_CMD_PROJECT_SET_NODE, E_CMD_PROJECT_GET_NAME,
                         E_CMD_PROJECT_SPREADSHEET_SET_CELL, E_CMD_PROJECT_CHANGED}) {
    MessagePtr m = forwarded(cmd, " PATH=\"Module Application.Run Counter\" VALUE=\"5\"");
    EXPECT_EQ(run(m), E_TCP_UNKNOWN_COMMAND) << toStringECmd(cmd);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  }
  EXPECT_EQ(static_cast<IDataModApplication*>(root)->u64GetRunWord(), 0u);
  EXPECT_TRUE(side.stopRunEngineAtProjectLoad.bHeldForLoad());
}

}  // namespace
