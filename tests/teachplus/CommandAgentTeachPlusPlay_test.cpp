#include "teachplus/CommandAgentTeachPlusPlay.h"

#include <gtest/gtest.h>

#include "MessageQueue/Message.h"

namespace {

TEST(CommandAgentTeachPlusPlay, OnlyTheStopIsBuilt) {
  CommandAgentTeachPlusPlay agent;
  IData* root = nullptr;
  agent.m_bArmed.store(true);
  Message stop;
  stop.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP;
  EXPECT_EQ(agent.Execute(stop, root), E_TCP_OK);
  EXPECT_EQ(stop.m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_FALSE(agent.m_bArmed.load());
  for (EnumMsgCmd cmd : {E_CMD_TEACH_PLUS_ARM_AND_RUN, E_CMD_TEACH_PLUS_LOAD_IMAGE, E_CMD_TEACH_PLUS_GET_FILE}) {
    Message m;
    m.m_stThreadMsg.eMsgCmd = cmd;
    EXPECT_EQ(agent.Execute(m, root), E_TCP_UNKNOWN_COMMAND);
    EXPECT_EQ(m.m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  }
  // The play semaphore starts with one unit.
  agent.m_oPlaySemaphore.wait();
  agent.m_oPlaySemaphore.post();
}

}  // namespace
