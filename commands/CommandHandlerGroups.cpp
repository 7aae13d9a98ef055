// The visualization group's way into the browser half, and the command groups whose
// handlers are not built yet: their commands are unknown, so that no client takes
// a command for done that nothing did.

#include "commands/CommandHandler.h"
#include "visualization/VisualizationARMImpl.h"

// What the evaluation half sends ends here, in the browser half's page.
eTCP_RESULT CommandHandler::eCommandHandler_Visualization(MessagePtr& message) {
  const EnumMsgCmd cmd = message->m_stThreadMsg.eMsgCmd;
  switch (cmd) {
    case E_CMD_VISUALIZATION_NODE_DATA:
    case E_CMD_VISUALIZATION_OUTPUT_DATA:
    case E_CMD_VISUALIZATION_DEBUG_INFO:
    case E_CMD_VISUALIZATION_DSP_STARTED:
      // Only the evaluation half fills the browser's page.
      if (message->source() != E_THREAD_DSP_CORE) return E_TCP_WRONG_INTERFACE;
      m_oVisualization.receiveFromDSP(*message, static_cast<unsigned short>(cmd));
      message->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
      return E_TCP_OK;
    default:
      return E_TCP_UNKNOWN_COMMAND;
  }
}

eTCP_RESULT CommandHandler::eCommandHandlerTAVO_Production(MessagePtr&) {
  return E_TCP_UNKNOWN_COMMAND;
}
