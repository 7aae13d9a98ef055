#pragma once
// The evaluation side's executor of requests. The message agent calls
// eCommandAgent once per message; the command's row of the command table
// (platform/tavo/CommandTable.def, column evaluationSide) names the function that
// works on the data tree under its lock, fills the reply's payload and direction
// and returns the result code that the reply carries. The tree is the process's
// (g_oDataTree). Only the message-agent thread calls them.

#include <memory>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"

class BoundedChannel;
class Channel;
class INETSlotHandler;
struct EvaluationSide;
namespace WebVisualization {
class VisualizationDSPImpl;
}

extern "C" {
// A command without a function of its own on this side gives E_TCP_UNKNOWN_COMMAND
// and leaves the direction as it came. `side` is the state the evaluation side
// shares (gate, teach-plus agents, valid-state request).
eTCP_RESULT eCommandAgent(MessagePtr& message,
                          const std::shared_ptr<Channel>& channel, BoundedChannel& teachPlus, BoundedChannel& displayData,
                          BoundedChannel& uart, BoundedChannel& inetOut,
                          BoundedChannel& displayIoConfig,
                          WebVisualization::VisualizationDSPImpl& dsp, INETSlotHandler& inetSlots,
                          EvaluationSide& side);
}

// What a row's function is handed: the message and everything the side's
// commands work with. Unless a command says otherwise a function leaves a
// request's direction E_DIR_REPLY_ERROR, a single-ended one as it is, and sets
// E_DIR_REPLY_OK on success.
struct AgentCall {
  MessagePtr& message;
  const std::shared_ptr<Channel>& channel;
  BoundedChannel& teachPlus;
  BoundedChannel& displayData;
  BoundedChannel& uart;
  BoundedChannel& inetOut;
  BoundedChannel& displayIoConfig;
  WebVisualization::VisualizationDSPImpl& dsp;
  INETSlotHandler& inetSlots;
  EvaluationSide& side;
};

using AgentHandler = eTCP_RESULT (*)(AgentCall& call);

// The command's evaluation-side function; null for a command not in the table
// or one whose row says none.
AgentHandler agentHandlerOf(EnumMsgCmd cmd);
