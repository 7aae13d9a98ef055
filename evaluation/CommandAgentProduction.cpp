// The production group on the evaluation side: only the temperature is answered.

#include "evaluation/CommandAgent.h"
#include "evaluation/CommandAgentReply.h"

eTCP_RESULT eCommandAgentTAVO_Production(MessagePtr& message) {
  message->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  if (message->m_stThreadMsg.eMsgCmd != E_CMD_PRODUCTION_GET_TEMPERATURE) return E_TCP_EXECUTION;
  // The sensor has no thermometer to read: a fixed, plausible value.
  message->setData("42");
  return eReplyOk(*message);
}
