#include "teachplus/CommandAgentTeachPlusPlay.h"

#include <gtest/gtest.h>

#include <memory>

#include "MessageQueue/Message.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataDevInput.h"
#include "project/TransferRecords.h"
#include "runtime/GlobalSemaphores.h"
#include "tests/runtime/TestTree.h"

namespace {

void vFill(Message& m, EnumMsgCmd cmd, const RunFastData& data) {
  m.m_stThreadMsg.eMsgCmd = cmd;
  serializeToMessage(data, m);
}

TEST(CommandAgentTeachPlusPlay, StopAndUnknownCommands) {
  CommandAgentTeachPlusPlay agent;
  agent.m_bArmed.store(true);
  Message stop;
  stop.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP;
  EXPECT_EQ(agent.Execute(stop), E_TCP_OK);
  EXPECT_EQ(stop.m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_FALSE(agent.m_bArmed.load());
  Message m;
  m.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_GET_FILE;
  EXPECT_EQ(agent.Execute(m), E_TCP_UNKNOWN_COMMAND);
  EXPECT_EQ(m.m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  // A payload that is no record is refused, never read past its end.
  Message broken;
  broken.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN;
  broken.setData(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(agent.Execute(broken), E_TCP_WRONG_PARAMETER);
  EXPECT_FALSE(agent.m_bArmed.load());
}

// Arm with no positions stays unarmed; the fast run stores one result per record:
// 1 in range, 2 out of range, 3 node in error, 4 no node.
TEST(CommandAgentTeachPlusPlay, FastRunStoresOneResultPerRecord) {
  // The tree is free: exactly one unit.
  while (g_RunMutex.waitFor(0)) {
  }
  g_RunMutex.post();
  auto* root = new IData("Root");
  auto* input = new IDataDevInput();
  root->vAppendChild(input);
  auto* flag = new IDataBasicBool("Flag");
  root->vAppendChild(flag);
  test_tree::vSet(root);
  CommandAgentTeachPlusPlay agent;

  RunFastData data;
  data.linkResult = flag->oGetPath();
  Message none;
  vFill(none, E_CMD_TEACH_PLUS_ARM_AND_RUN, data);
  EXPECT_EQ(agent.Execute(none), E_TCP_OK);
  EXPECT_FALSE(agent.m_bArmed.load());

  data.positions = {0, 2, 5};
  data.chunkData.resize(1);
  data.chunkData[0].pairs.push_back({"Gain", "7"});
  Message arm;
  vFill(arm, E_CMD_TEACH_PLUS_ARM_AND_RUN, data);
  EXPECT_EQ(agent.Execute(arm), E_TCP_OK);
  EXPECT_TRUE(agent.m_bArmed.load());
  flag->setValue(true);
  EXPECT_TRUE(agent.armAndRunFastRunEngine());
  EXPECT_FALSE(agent.m_bArmed.load());
  EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{0, 1}, {2, 1}, {5, 1}}));
  EXPECT_EQ(input->getSelected(), 5);
  EXPECT_EQ(input->chunkData(), (IDataDevInput::ChunkPairs{{"Gain", "7"}}));

  // Load image empties the results and evaluates its one record.
  flag->setValue(false);
  data.positions = {3};
  Message load;
  vFill(load, E_CMD_TEACH_PLUS_LOAD_IMAGE, data);
  EXPECT_EQ(agent.Execute(load), E_TCP_OK);
  EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{3, 2}}));
  flag->vSetState(IData::kStateError);
  data.positions = {1};
  Message error;
  vFill(error, E_CMD_TEACH_PLUS_LOAD_IMAGE, data);
  agent.Execute(error);
  EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{1, 3}}));
  data.linkResult = "/No/Such";
  Message missing;
  vFill(missing, E_CMD_TEACH_PLUS_LOAD_IMAGE, data);
  agent.Execute(missing);
  EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{1, 4}}));
  test_tree::vSet(nullptr);
}

}  // namespace
