// The process-data group on the command thread.

#include "commands/CommandHandler.h"
#include "commands/CommandRows.h"
#include "evaluation/FtpDspToArmData.h"
#include "commands/ResultFileSave.h"
#include "platform/idata/ProcessGlobals.h"
#include "utils/Debug.h"

namespace {

bool routedThroughInet() {
  return globals().au8RoutingFlags[0].load() != 0 || globals().au8RoutingFlags[1].load() != 0;
}

}  // namespace

eTCP_RESULT commandrow::eDebug(CommandHandler& h, MessagePtr& m) {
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

// A result file of the evaluation side's file output: saved, then the credit goes
// back with the code. The request is consumed here.
eTCP_RESULT CommandHandler::eSaveResultFile(MessagePtr& message) {
  Message& m = *message;
  // Only the file-output proxy saves files; to anyone else the command is unknown.
  if (m.source() != E_THREAD_DSP_CORE) return E_TCP_UNKNOWN_COMMAND;
  m.m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  auto record = std::make_shared<FtpDspToArmData>();
  if (!deserializeFromMessage(*record, m)) {
    debugPrintf("Error: result file request cut short; nothing saved");
    vAnswerResultFile(m.source(), kResultFileSaved);
    return E_TCP_OK;
  }
  if (record->destination != FtpDspToArmData::kToFtpServer) {
    vAnswerResultFile(m.source(), u32SaveResultFile(m_oFiles, *record, nullptr));
    return E_TCP_OK;
  }
  // Uploads wait behind a client's transfer; the proxy's credits bound how many.
  auto code = std::make_shared<unsigned>(kResultFileFtpFailed);
  const EnumThreadID proxy = m.source();
  return eStartFtp(
      message,
      [&files = m_oFiles, record, code](myftp& ftp) {
        *code = u32SaveResultFile(files, *record, &ftp);
        return E_TCP_OK;
      },
      [this, proxy, code](MessagePtr&, eTCP_RESULT) {
        vAnswerResultFile(proxy, *code);
        return E_TCP_OK;
      });
}

void CommandHandler::vAnswerResultFile(EnumThreadID proxy, unsigned code) {
  MessagePtr notice = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                    E_CMD_PROCESS_DATA_BINARY_QUEUED_IN_SE, {proxy});
  notice->m_stThreadMsg.u32MsgParam = code;
  vSend(notice);
}
