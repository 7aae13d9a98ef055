/*
 * Checks that an arm-and-run request without a FILE attribute is refused as a wrong parameter even
 * though no project is open either, and that the same command coming back as an error reply counts
 * as unknown.
 */
#include "teachplus/CommandHandlerTeachPlusPlay.h"

#include <gtest/gtest.h>

#include "MessageQueue/Message.h"
#include "platform/tavo/TavoHeader.h"

namespace {

TEST(CommandHandlerTeachPlusPlay, ChecksRunRequests) {
  GuardedProjectOwner owner;
  {
    CommandHandlerTeachPlusPlay play(owner);
    Message m;
    TavoHeader h;
    m.m_stThreadMsg.eDir = E_DIR_REQUEST;
    m.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN;
    EXPECT_EQ(play.Execute(m, h), E_TCP_WRONG_PARAMETER);  // no FILE
    h.setAttribute("FILE", 0u);
    EXPECT_EQ(play.Execute(m, h), E_TCP_EXECUTION);  // no project
    m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
    EXPECT_EQ(play.Execute(m, h), E_TCP_UNKNOWN_COMMAND);  // a failed run returning
  }
}

}  // namespace
