#include "teachplus/CommandHandlerTeachPlusPlay.h"

#include <gtest/gtest.h>

#include "MessageQueue/Message.h"
#include "platform/tavo/TavoHeader.h"

namespace {

TEST(CommandHandlerTeachPlusPlay, PublishedWhileItLivesAndAnswersUnknownForNow) {
  CommandHandlerTeachPlusPlay::GuardedOwner owner;
  EXPECT_EQ(CommandHandlerTeachPlusPlay::instance(), nullptr);
  {
    CommandHandlerTeachPlusPlay play(owner);
    EXPECT_EQ(CommandHandlerTeachPlusPlay::instance(), &play);
    Message m;
    TavoHeader h;
    m.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN;
    EXPECT_EQ(play.Execute(m, h), E_TCP_UNKNOWN_COMMAND);
  }
  EXPECT_EQ(CommandHandlerTeachPlusPlay::instance(), nullptr);
}

}  // namespace
