#pragma once
// The evaluation side's executor of requests: the agent of each command group.
// The message agent calls eCommandAgent once per message; the agent works on the
// data tree under its lock, fills the reply's payload and direction and returns the
// result code that the reply carries. The tree is the process's (g_oDataTree). Only the message-agent thread calls them.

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
// By the command's group (its top four bits); another group gives
// E_TCP_UNKNOWN_COMMAND and leaves the direction as it came. `side` is the
// state the evaluation side shares (gate, teach-plus agents, valid-state request).
eTCP_RESULT eCommandAgent(MessagePtr& message,
                          const std::shared_ptr<Channel>& channel, BoundedChannel& teachPlus, BoundedChannel& displayData,
                          BoundedChannel& uart, BoundedChannel& inetOut,
                          BoundedChannel& displayIoConfig,
                          WebVisualization::VisualizationDSPImpl& dsp, INETSlotHandler& inetSlots,
                          EvaluationSide& side);
}

// The group agents. Unless a command says otherwise each leaves a request's
// direction E_DIR_REPLY_ERROR, a single-ended one as it is, and sets
// E_DIR_REPLY_OK on success.
eTCP_RESULT eCommandAgentTAVO_Misc(MessagePtr& message, EvaluationSide& side);
eTCP_RESULT eCommandAgentTAVO_Project(MessagePtr& message,
                                      const std::shared_ptr<Channel>& channel,
                                      WebVisualization::VisualizationDSPImpl& dsp,
                                      EvaluationSide& side);
eTCP_RESULT eCommandAgentTAVO_Production(MessagePtr& message);
eTCP_RESULT eCommandAgentTAVO_Process(const std::shared_ptr<Channel>& channel,
                                      MessagePtr& message, BoundedChannel& displayData,
                                      BoundedChannel& uart, BoundedChannel& inetOut,
                                      BoundedChannel& displayIoConfig, BoundedChannel& teachPlus,
                                      WebVisualization::VisualizationDSPImpl& dsp,
                                      INETSlotHandler& inetSlots, EvaluationSide& side);
eTCP_RESULT eCommandAgentTAVO_ConfigIdent(MessagePtr& message);
eTCP_RESULT eCommandAgent_Visualization(MessagePtr& message,
                                        WebVisualization::VisualizationDSPImpl& dsp);
