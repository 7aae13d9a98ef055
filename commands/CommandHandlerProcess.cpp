// The process-data group on the command thread.

#include "commands/CommandHandler.h"
#include "platform/idata/ProcessGlobals.h"

namespace {

using RowHandler = eTCP_RESULT (*)(CommandHandler&, MessagePtr&);

bool routedThroughInet() {
  return globals().au8RoutingFlags[0].load() != 0 || globals().au8RoutingFlags[1].load() != 0;
}

eTCP_RESULT eDebug(CommandHandler& h, MessagePtr& m) {
  ThreadMsg& t = m->m_stThreadMsg;
  if (t.eDir == E_DIR_REQUEST) {
    const bool inet = routedThroughInet();
    // Both hops or none: a half-extended route would take the error reply astray.
    if (m->destinationsSize() + 2u + (inet ? 1u : 0u) > ThreadMsg::MAX_DESTINATIONS) {
      return E_TCP_EXECUTION;
    }
    m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
    if (inet) m->sendNextTo(E_THREAD_INET);
    return E_TCP_OK;
  }
  if (t.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;  // shows the agent's code
  // The senders' lines stay the payload; DATALEN lets the client find their end.
  h.setStandardReplyHeader(m);
  h.header.setAttribute("DATALEN", static_cast<unsigned>(m->getDataSize()));
  CommandHandler::storeTavoHeaderOptimized(h.header, m);
  return E_TCP_OK;
}

struct Row {
  EnumMsgCmd cmd;
  RowHandler handler;
};

// Every command of the group not listed here is unknown.
constexpr Row kCommands[] = {
    {E_CMD_PROCESS_DATA_DEBUG, eDebug},
};

}  // namespace

eTCP_RESULT CommandHandler::eCommandHandlerTAVO_Process(MessagePtr& message) {
  for (const Row& row : kCommands) {
    if (row.cmd == message->m_stThreadMsg.eMsgCmd) return row.handler(*this, message);
  }
  return E_TCP_UNKNOWN_COMMAND;
}
