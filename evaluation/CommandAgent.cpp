#include "evaluation/CommandAgent.h"

#include "evaluation/AgentRows.h"
#include "evaluation/CommandAgentReply.h"
#include "platform/tavo/CommandInfo.h"

namespace {

// By the row's place in the command table, which is in value order.
constexpr AgentHandler kHandlers[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) &agentrow::evaluationSide,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
};

}  // namespace

AgentHandler agentHandlerOf(EnumMsgCmd cmd) {
  const tavo::CommandInfo* row = tavo::findCommand(cmd);
  if (row == nullptr) return nullptr;
  const size_t index = static_cast<size_t>(row - tavo::commandTable());
  if (index >= sizeof kHandlers / sizeof kHandlers[0]) return nullptr;
  const AgentHandler handler = kHandlers[index];
  return handler == &agentrow::none ? nullptr : handler;
}

eTCP_RESULT eCommandAgent(MessagePtr& message,
                          const std::shared_ptr<Channel>& channel, BoundedChannel& teachPlus, BoundedChannel& displayData,
                          BoundedChannel& uart, BoundedChannel& inetOut,
                          BoundedChannel& displayIoConfig,
                          WebVisualization::VisualizationDSPImpl& dsp, INETSlotHandler& inetSlots,
                          EvaluationSide& side) {
  if (!message) return E_TCP_GENERAL;
  const AgentHandler handler = agentHandlerOf(message->m_stThreadMsg.eMsgCmd);
  if (handler == nullptr) return E_TCP_UNKNOWN_COMMAND;
  AgentCall call{message, channel, teachPlus, displayData, uart, inetOut, displayIoConfig,
                 dsp, inetSlots, side};
  return handler(call);
}

// The explicit values of the column (see the table's head).
namespace agentrow {

eTCP_RESULT none(AgentCall&) { return E_TCP_UNKNOWN_COMMAND; }

eTCP_RESULT notExecuted(AgentCall& call) {
  vReplyErrorUnlessSingleEnded(*call.message);
  return E_TCP_EXECUTION;
}

eTCP_RESULT refused(AgentCall& call) {
  call.message->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return E_TCP_EXECUTION;
}

eTCP_RESULT ignored(AgentCall&) { return E_TCP_OK; }

}  // namespace agentrow
