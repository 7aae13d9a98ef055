// The identification and configuration group is executed on the command thread;
// whatever of it reaches the evaluation side is refused.

#include "evaluation/CommandAgent.h"

eTCP_RESULT eCommandAgentTAVO_ConfigIdent(MessagePtr& message) {
  message->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return E_TCP_EXECUTION;
}
