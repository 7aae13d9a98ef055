// Which interface may use which command, and the busy mark.

#include "commands/CommandHandler.h"
#include "runtime/DeviceState.h"

eTCP_RESULT CommandHandler::checkAllowedInterfaceAndBusy(MessagePtr& message, eTCP_RESULT code) {
  if (code != E_TCP_OK || !message) return code;
  const ThreadMsg& m = message->m_stThreadMsg;
  if (m.eDir != E_DIR_REQUEST) return code;  // replies and notices pass
  const EnumMsgCmd cmd = m.eMsgCmd;
  const EnumThreadID source = message->source();

  // The start-up project request is the command thread's own; from anywhere else it
  // would reload the project unchecked and leave its client waiting.
  if (cmd == E_CMD_PROJECT_INIT_DSP_SE) {
    return source == E_THREAD_COMMAND ? code : E_TCP_WRONG_INTERFACE;
  }
  switch (source) {
    case E_THREAD_TCP:
      if (!TavoHeader::useForTCP(cmd)) code = E_TCP_WRONG_INTERFACE;
      break;
    case E_THREAD_TCP_MULTI:
      if (!TavoHeader::useForTCP(cmd)) {
        code = E_TCP_WRONG_INTERFACE;
      } else if (TavoHeader::requiresWriteAccess(cmd)) {
        code = E_TCP_READ_ONLY;
      }
      break;
    case E_THREAD_UDP:
      if (!TavoHeader::useForUDP(cmd)) code = E_TCP_WRONG_INTERFACE;
      break;
    case E_THREAD_UART:
      if (!TavoHeader::useForUart(cmd)) code = E_TCP_WRONG_INTERFACE;
      break;
    default:
      break;  // the process's own threads and the request API
  }
  // Also for a refused request: its error reply clears the mark again.
  if (TavoHeader::causeBusy(cmd)) g_stTempDeviceState.fetch_or(TEMP_DEVICE_STATE_BUSY);
  return code;
}
