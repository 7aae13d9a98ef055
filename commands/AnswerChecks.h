#pragma once
// What the row functions ask of a message coming back to them: its direction,
// and its payload read as text.

#include <string>

#include "MessageQueue/Message.h"

inline bool bIsRequest(const MessagePtr& m) { return m->m_stThreadMsg.eDir == E_DIR_REQUEST; }
inline bool bIsAnswerOk(const MessagePtr& m) { return m->m_stThreadMsg.eDir == E_DIR_REPLY_OK; }

inline std::string payloadText(const Message& m) { return std::string(m.data().begin(), m.data().end()); }
