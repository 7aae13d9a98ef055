// The visualization group on the evaluation side: the browser half's requests go
// to the evaluation half, which answers from the run engine's cycle.

#include "evaluation/CommandAgent.h"
#include "visualization/VisualizationDSPImpl.h"

eTCP_RESULT eCommandAgent_Visualization(MessagePtr& message,
                                        WebVisualization::VisualizationDSPImpl& dsp) {
  const EnumMsgCmd cmd = message->m_stThreadMsg.eMsgCmd;
  if (cmd == E_CMD_VISUALIZATION_GET_TREE_DATA || cmd == E_CMD_VISUALIZATION_GET_DEBUG_INFO) {
    dsp.receiveFromARM(*message, static_cast<uint16_t>(cmd));
  }
  return E_TCP_OK;
}
