#pragma once
// Reply helpers of the command agents.

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"

// A request becomes an error reply until the agent succeeds; a single-ended
// notice stays one, so it gets no reply.
inline void vReplyErrorUnlessSingleEnded(Message& message) {
  EnumDirection& dir = message.m_stThreadMsg.eDir;
  if (dir != E_DIR_SINGLE_ENDED) dir = E_DIR_REPLY_ERROR;
}

inline eTCP_RESULT eReplyOk(Message& message) {
  message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  return E_TCP_OK;
}
