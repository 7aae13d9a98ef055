#include "teachplus/CommandAgentTeachPlusRecord.h"

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Message.h"

eTCP_RESULT CommandAgentTeachPlusRecord::Execute(Message& message, IData*&,
                                                 BoundedChannel& teachPlusSender) {
  if (message.m_stThreadMsg.eMsgCmd == E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE) {
    teachPlusSender.replyReceived();
    return E_TCP_OK;
  }
  message.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return E_TCP_UNKNOWN_COMMAND;
}

void CommandAgentTeachPlusRecord::SaveToArm(IData*&, BoundedChannel&) {}
