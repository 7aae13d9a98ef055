#include "teachplus/CommandAgentTeachPlusPlay.h"

#include "MessageQueue/Message.h"

CommandAgentTeachPlusPlay::CommandAgentTeachPlusPlay() : m_oPlaySemaphore(0) {
  m_oPlaySemaphore.post();
}

eTCP_RESULT CommandAgentTeachPlusPlay::Execute(Message& message, IData*&) {
  if (message.m_stThreadMsg.eMsgCmd == E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP) {
    m_bArmed.store(false);
    message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    return E_TCP_OK;
  }
  message.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return E_TCP_UNKNOWN_COMMAND;
}

void CommandAgentTeachPlusPlay::getChunkData(int,
                                             std::vector<std::pair<std::string, std::string>>& pairs) {
  pairs.clear();
}

void CommandAgentTeachPlusPlay::evaluate(const IData&) {}

void CommandAgentTeachPlusPlay::armAndRunFastRunEngine(IData*&) { m_bArmed.store(false); }
