// The production group on the command thread: each command is forwarded to the
// evaluation side and its OK answer becomes the reply; an error answer, or any
// other direction, is "Tavo Execution Error".

#include <cstring>
#include <string>

#include "commands/AnswerChecks.h"
#include "commands/CommandHandler.h"
#include "commands/CommandRows.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/PersistentEnvironment.h"
#include "platform/tavo/TextCodec.h"

namespace {

void storeGain(const char* key, double gain) {
  EnvLockGuard lock(g_oEnvEntry);
  if (g_oEnvEntry.setValue(key, tavo::formatNumber(gain))) {
    cPersistentEnvironment::Instance().syncSingleEntry(key);
  }
}

// The answer's payload as text becomes `answerAttribute` (null: none).
eTCP_RESULT eProduction(CommandHandler& h, MessagePtr& message, const char* answerAttribute) {
  Message& m = *message;
  if (m.m_stThreadMsg.eDir == E_DIR_REQUEST) return h.eForwardToEvaluation(message);
  if (m.m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  const std::string answer = payloadText(m);
  h.setStandardReplyHeader(message);
  if (answerAttribute != nullptr) h.header.setAttribute(answerAttribute, answer);
  h.storeTavoHeader(message, true);
  return E_TCP_OK;
}

}  // namespace

namespace commandrow {

eTCP_RESULT eProductionPlain(CommandHandler& h, MessagePtr& m) { return eProduction(h, m, nullptr); }
eTCP_RESULT eFlGetSerial(CommandHandler& h, MessagePtr& m) { return eProduction(h, m, "SERIAL"); }
eTCP_RESULT eFlIsZero(CommandHandler& h, MessagePtr& m) { return eProduction(h, m, "ZERO"); }
eTCP_RESULT eFlGetFw(CommandHandler& h, MessagePtr& m) { return eProduction(h, m, "FIRMWARE"); }
eTCP_RESULT eGetTemperature(CommandHandler& h, MessagePtr& m) {
  return eProduction(h, m, "TEMPERATURE");
}

// The request's ADDRESS comes back in the reply beside the VALUE read there.
eTCP_RESULT eFlRead(CommandHandler& h, MessagePtr& message) {
  Message& m = *message;
  const uint32_t id = m.m_stThreadMsg.u32MsgID;
  if (m.m_stThreadMsg.eDir == E_DIR_REQUEST) {
    std::string address;
    if (h.header.getAttribute("ADDRESS", address) != 0) return E_TCP_EXECUTION;
    const eTCP_RESULT code = h.eForwardToEvaluation(message);
    if (code == E_TCP_OK) h.keepPendingAttributes(id, {address});
    return code;
  }
  // Taken out on every answer, so that no entry outlives its request.
  const std::queue<std::string> kept = h.takePendingAttributes(id);
  if (m.m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  const std::string answer = payloadText(m);
  h.setStandardReplyHeader(message);
  h.header.setAttribute("ADDRESS", kept.empty() ? std::string() : kept.front());
  h.header.setAttribute("VALUE", answer);
  h.storeTavoHeader(message, true);
  return E_TCP_OK;
}

// The gains are kept in the environment and given in the reply.
eTCP_RESULT eProductionWhiteBalance(CommandHandler& h, MessagePtr& message) {
  Message& m = *message;
  if (m.m_stThreadMsg.eDir == E_DIR_REQUEST) return h.eForwardToEvaluation(message);
  if (m.m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  double gains[2];
  if (m.getDataSize() < sizeof gains) return E_TCP_EXECUTION;
  std::memcpy(gains, m.getDataPointer(), sizeof gains);
  storeGain("WbRed", gains[0]);
  storeGain("WbBlue", gains[1]);
  h.setStandardReplyHeader(message);
  h.header.setAttribute("GAIN_R", gains[0]);
  h.header.setAttribute("GAIN_B", gains[1]);
  h.storeTavoHeader(message, true);
  return E_TCP_OK;
}

}  // namespace commandrow
