// The production group on the command thread: each command is forwarded to the
// evaluation side and its OK answer becomes the reply; an error answer, or any
// other direction, is "Tavo Execution Error".

#include <cstring>
#include <string>

#include "commands/AnswerChecks.h"
#include "commands/CommandHandler.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/PersistentEnvironment.h"
#include "platform/tavo/TextCodec.h"

namespace {

struct Row {
  EnumMsgCmd cmd;
  const char* answerAttribute;  // the answer's payload as text; null: none
};

// Every command of the group not listed here is unknown.
constexpr Row kCommands[] = {
    {E_CMD_PRODUCTION_FL_RESET, nullptr},
    {E_CMD_PRODUCTION_FL_READ, "VALUE"},
    {E_CMD_PRODUCTION_FL_WRITE, nullptr},
    {E_CMD_PRODUCTION_FL_LIGHTON, nullptr},
    {E_CMD_PRODUCTION_FL_LIGHTOFF, nullptr},
    {E_CMD_PRODUCTION_FL_ACK, nullptr},
    {E_CMD_PRODUCTION_FL_GETSERIAL, "SERIAL"},
    {E_CMD_PRODUCTION_FL_SETSERIAL, nullptr},
    {E_CMD_PRODUCTION_FL_ISZERO, "ZERO"},
    {E_CMD_PRODUCTION_FL_GETFW, "FIRMWARE"},
    {E_CMD_PRODUCTION_GET_TEMPERATURE, "TEMPERATURE"},
    {E_CMD_PRODUCTION_TEACH_WHITE_BALANCE, nullptr},
};

void storeGain(const char* key, double gain) {
  EnvLockGuard lock(g_oEnvEntry);
  if (g_oEnvEntry.setValue(key, tavo::formatNumber(gain))) {
    cPersistentEnvironment::Instance().syncSingleEntry(key);
  }
}

}  // namespace

eTCP_RESULT CommandHandler::eCommandHandlerTAVO_Production(MessagePtr& message) {
  Message& m = *message;
  const EnumMsgCmd cmd = m.m_stThreadMsg.eMsgCmd;
  const Row* row = nullptr;
  for (const Row& candidate : kCommands) {
    if (candidate.cmd == cmd) row = &candidate;
  }
  if (row == nullptr) return E_TCP_UNKNOWN_COMMAND;
  const uint32_t id = m.m_stThreadMsg.u32MsgID;

  if (m.m_stThreadMsg.eDir == E_DIR_REQUEST) {
    if (cmd != E_CMD_PRODUCTION_FL_READ) return eForwardToEvaluation(message);
    std::string address;
    if (header.getAttribute("ADDRESS", address) != 0) return E_TCP_EXECUTION;
    const eTCP_RESULT code = eForwardToEvaluation(message);
    if (code == E_TCP_OK) keepPendingAttributes(id, {address});
    return code;
  }
  // Taken out on every answer, so that no entry outlives its request.
  std::queue<std::string> kept;
  if (cmd == E_CMD_PRODUCTION_FL_READ) kept = takePendingAttributes(id);
  if (m.m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;

  if (cmd == E_CMD_PRODUCTION_TEACH_WHITE_BALANCE) {
    double gains[2];
    if (m.getDataSize() < sizeof gains) return E_TCP_EXECUTION;
    std::memcpy(gains, m.getDataPointer(), sizeof gains);
    storeGain("WbRed", gains[0]);
    storeGain("WbBlue", gains[1]);
    setStandardReplyHeader(message);
    header.setAttribute("GAIN_R", gains[0]);
    header.setAttribute("GAIN_B", gains[1]);
    storeTavoHeader(message, true);
    return E_TCP_OK;
  }
  const std::string answer = payloadText(m);
  setStandardReplyHeader(message);
  if (cmd == E_CMD_PRODUCTION_FL_READ) {
    header.setAttribute("ADDRESS", kept.empty() ? std::string() : kept.front());
  }
  if (row->answerAttribute != nullptr) header.setAttribute(row->answerAttribute, answer);
  storeTavoHeader(message, true);
  return E_TCP_OK;
}
