// The project group on the command thread: the node, geometry, image, teach and
// spreadsheet commands go to the evaluation side and are answered here when they
// come back; the commands that replace, save or fetch the whole project are
// CommandHandlerProjectTransfer's, the font files CommandHandlerProjectFonts'.

#include <cstdint>
#include <cstring>
#include <string>

#include "commands/AnswerChecks.h"
#include "commands/CommandHandler.h"
#include "commands/CommandRows.h"

namespace {

// Forwarded with the command thread as the hop after the evaluation side.
eTCP_RESULT eForward(MessagePtr& m) {
  if (m->destinationsSize() + 2u > ThreadMsg::MAX_DESTINATIONS) return E_TCP_EXECUTION;
  m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
  return E_TCP_OK;
}

// The reply header alone, with one attribute taken from the answer's payload.
eTCP_RESULT eReplyWith(CommandHandler& h, MessagePtr& m, const char* name) {
  const std::string text = payloadText(*m);
  h.setStandardReplyHeader(m);
  if (name != nullptr) h.header.setAttribute(name, text);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

const char* contentTypeText(uint32_t code) {
  switch (code) {
    case 0x11: return "bmp";
    case 0x12: return "jpg";
    case 0x21: return "bmp/base64";
    case 0x22: return "jpg/base64";
    default: return "unknown";
  }
}

}  // namespace

namespace commandrow {

eTCP_RESULT ePlain(CommandHandler& h, MessagePtr& m) {
  if (bIsRequest(m)) return eForward(m);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;  // shows the agent's code
  return eReplyWith(h, m, nullptr);
}

eTCP_RESULT eWithPath(CommandHandler& h, MessagePtr& m) {
  if (bIsRequest(m)) return eForward(m);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  return eReplyWith(h, m, "PATH");
}

eTCP_RESULT eWithName(CommandHandler& h, MessagePtr& m) {
  if (bIsRequest(m)) return eForward(m);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  return eReplyWith(h, m, "NAME");
}

// GET_NODE and GET_GEO_POLYGON: the request's PATH is kept for the reply.
eTCP_RESULT eReadNode(CommandHandler& h, MessagePtr& m, const char* name) {
  const uint32_t id = m->m_stThreadMsg.u32MsgID;
  if (bIsRequest(m)) {
    std::string path;
    if (h.header.getAttribute("PATH", path) != 0) return E_TCP_WRONG_PARAMETER;
    const eTCP_RESULT code = eForward(m);
    if (code == E_TCP_OK) h.keepPendingAttributes(id, {path});
    return code;
  }
  std::queue<std::string> kept = h.takePendingAttributes(id);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  const std::string text = payloadText(*m);
  h.setStandardReplyHeader(m);
  h.header.setAttribute("PATH", kept.empty() ? std::string() : kept.front());
  h.header.setAttribute(name, text);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eGetNode(CommandHandler& h, MessagePtr& m) { return eReadNode(h, m, "VALUE"); }
eTCP_RESULT eGetPolygon(CommandHandler& h, MessagePtr& m) { return eReadNode(h, m, "POINTS"); }

// The image stays in the payload; DATALEN gives its length.
eTCP_RESULT eImage(CommandHandler& h, MessagePtr& m) {
  if (bIsRequest(m)) return eForward(m);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  h.setStandardReplyHeader(m);
  h.header.setAttribute("DATALEN", static_cast<unsigned>(m->getDataSize()));
  if (m->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_GET_CAM_IMAGE) {
    h.header.setAttribute("CONTENT_TYPE", contentTypeText(m->m_stThreadMsg.u32MsgParam));
  }
  CommandHandler::storeTavoHeaderOptimized(h.header, m);
  return E_TCP_OK;
}

// Two little-endian doubles; an answer shorter than both is no result.
eTCP_RESULT eWhiteBalance(CommandHandler& h, MessagePtr& m) {
  if (bIsRequest(m)) return eForward(m);
  if (!bIsAnswerOk(m) || m->getDataSize() < 2 * sizeof(double)) return E_TCP_EXECUTION;
  double gains[2];
  for (int i = 0; i < 2; ++i) {
    uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = (bits << 8) | m->data()[i * 8 + b];
    std::memcpy(&gains[i], &bits, sizeof bits);
  }
  h.setStandardReplyHeader(m);
  h.header.setAttribute("GAIN_R", std::to_string(gains[0]));
  h.header.setAttribute("GAIN_B", std::to_string(gains[1]));
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

}  // namespace commandrow
