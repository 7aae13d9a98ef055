// The visualization group on the evaluation side: the browser half's requests go
// to the evaluation half, which answers from the run engine's cycle.

#include "evaluation/AgentRows.h"
#include "visualization/VisualizationDSPImpl.h"

eTCP_RESULT agentrow::agentVisualization(AgentCall& call) {
  const EnumMsgCmd cmd = call.message->m_stThreadMsg.eMsgCmd;
  call.dsp.receiveFromARM(*call.message, static_cast<uint16_t>(cmd));
  return E_TCP_OK;
}
