/*
 * Routes one request to the agent of its command group and passes that agent's result code back
 * unchanged. The two CATP groups go straight to objects held in the shared evaluation state; the
 * other agents get just the channels and handlers they take as parameters.
 */
#include "evaluation/CommandAgent.h"

#include "evaluation/EvaluationSide.h"

eTCP_RESULT eCommandAgent(MessagePtr& message,
                          const std::shared_ptr<Channel>& channel, BoundedChannel& teachPlus, BoundedChannel& displayData,
                          BoundedChannel& uart, BoundedChannel& inetOut,
                          BoundedChannel& displayIoConfig,
                          WebVisualization::VisualizationDSPImpl& dsp, INETSlotHandler& inetSlots,
                          EvaluationSide& side) {
  // The switch below already reads through the pointer, so an empty one has to end here.
  if (!message) return E_TCP_GENERAL;
  // Command 0x2013, for example, masks to 0x2000 and goes to the project agent.
  switch (static_cast<uint32_t>(message->m_stThreadMsg.eMsgCmd) & 0xF000u) {
    case 0x1000:
      return eCommandAgentTAVO_Misc(message, side);
    case 0x2000:
      return eCommandAgentTAVO_Project(message, channel, dsp, side);
    case 0x3000:
      return eCommandAgentTAVO_Production(message);
    case 0x4000:
      return eCommandAgentTAVO_Process(channel, message, displayData, uart, inetOut,
                                       displayIoConfig, teachPlus, dsp, inetSlots, side);
    case 0x5000:
      return eCommandAgentTAVO_ConfigIdent(message);
    case 0x8000:
      return side.myCATP_Play.Execute(*message);
    case 0x9000:
      return side.myCATP_Record.Execute(*message, teachPlus);
    case 0xA000:
      return eCommandAgent_Visualization(message, dsp);
    default:
      return E_TCP_UNKNOWN_COMMAND;
  }
}
