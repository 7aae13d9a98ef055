// The project group on the command thread: the node, geometry, image, teach and
// spreadsheet commands go to the evaluation side and are answered here when they
// come back; the commands that replace, save or fetch the whole project are
// CommandHandlerProjectTransfer's, the font files CommandHandlerProjectFonts'.

#include <cstdint>
#include <cstring>
#include <string>

#include "commands/AnswerChecks.h"
#include "commands/CommandHandler.h"

namespace {

using Handler = eTCP_RESULT (*)(CommandHandler&, MessagePtr&);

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

const char* contentTypeText(uint32_t code) {
  switch (code) {
    case 0x11: return "bmp";
    case 0x12: return "jpg";
    case 0x21: return "bmp/base64";
    case 0x22: return "jpg/base64";
    default: return "unknown";
  }
}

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

struct Row {
  EnumMsgCmd cmd;
  Handler handler;
};

// Every command of the group not listed here is unknown. A refused spreadsheet
// edit answers its error like every other command.
constexpr Row kCommands[] = {
    {E_CMD_PROJECT_GET_NODE, eGetNode},
    {E_CMD_PROJECT_GET_GEO_POLYGON, eGetPolygon},
    {E_CMD_PROJECT_GET_IMAGE, eImage},
    {E_CMD_PROJECT_GET_CAM_IMAGE, eImage},
    {E_CMD_PROJECT_GET_NAME, eWithName},
    {E_CMD_PROJECT_ADD_MODULE, eWithPath},
    {E_CMD_PROJECT_SET_NODE_NAME, eWithPath},
    {E_CMD_PROJECT_INSERT, eWithPath},
    {E_CMD_PROJECT_APPEND, eWithPath},
    {E_CMD_PROJECT_APPENDCHILD, eWithPath},
    {E_CMD_PROJECT_SETDESCRIPTION, eWithPath},
    {E_CMD_PROJECT_ADD_REGION_GEO, eWithPath},
    {E_CMD_PROJECT_TEACH_PATTERN_MATCH_PCL, eWithPath},
    {E_CMD_PROJECT_SET_NODE, ePlain},
    {E_CMD_PROJECT_DELETE_NODE, ePlain},
    {E_CMD_PROJECT_SET_LINK, ePlain},
    {E_CMD_PROJECT_SET_GEO_BOX, ePlain},
    {E_CMD_PROJECT_SET_GEO_RECT, ePlain},
    {E_CMD_PROJECT_SET_GEO_LINE, ePlain},
    {E_CMD_PROJECT_SET_GEO_POINT, ePlain},
    {E_CMD_PROJECT_SET_GEO_CIRCLE, ePlain},
    {E_CMD_PROJECT_SET_GEO_COORD, ePlain},
    {E_CMD_PROJECT_SET_GEO_POLYGON, ePlain},
    {E_CMD_PROJECT_SET_GEO_ARC, ePlain},
    {E_CMD_PROJECT_SETDYNAMIC, ePlain},
    {E_CMD_PROJECT_TEACH_THRESHOLD, ePlain},
    {E_CMD_PROJECT_SET_VISIBILITY, ePlain},
    {E_CMD_PROJECT_SET_USE_FOR_COLOR_MARKING, ePlain},
    {E_CMD_PROJECT_OCR_TRAIN_LINE, ePlain},
    {E_CMD_PROJECT_OCR_TRAIN_SINGLE_CHAR, ePlain},
    {E_CMD_PROJECT_OCR_DELETE_FONT, ePlain},
    {E_CMD_PROJECT_OCR_DELETE_SINGLE_CHAR, ePlain},
    {E_CMD_PROJECT_COPY_AND_PASTE, ePlain},
    {E_CMD_PROJECT_MOVE, ePlain},
    {E_CMD_PROJECT_OCR_CLEAR_LIST, ePlain},
    {E_CMD_PROJECT_OCR_EASY_TEACH, ePlain},
    {E_CMD_PROJECT_SET_RUN_COUNTER, ePlain},
    {E_CMD_PROJECT_TEACH_WHITE_BALANCE, eWhiteBalance},
    {E_CMD_PROJECT_SET_BINARY, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_COPY_CELLS, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_PASTE_CELLS, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_SET_EXPORT, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_CELLS, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_INSERT_ROW, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_INSERT_COLUMN, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_ROW, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_COLUMN, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL_TEXT_COLOR, ePlain},
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL_BG_COLOR, ePlain},
};

}  // namespace

eTCP_RESULT CommandHandler::eCommandHandlerTAVO_Project(MessagePtr& message) {
  switch (message->m_stThreadMsg.eMsgCmd) {
    case E_CMD_PROJECT_INIT_DSP_SE: return eProjectStartup(message);
    case E_CMD_PROJECT_LOAD: return eProjectLoad(message);
    case E_CMD_PROJECT_SAVE: return eProjectSave(message);
    case E_CMD_PROJECT_GET:
    case E_CMD_PROJECT_GET_SUBTREE: return eProjectGet(message);
    case E_CMD_PROJECT_SET: return eProjectSet(message);
    case E_CMD_PROJECT_CLEAR: return eProjectClear(message);
    case E_CMD_PROJECT_CREATE_DEFAULT_TREE: return eProjectCreateDefaultTree(message);
    case E_CMD_PROJECT_LOAD_DSP: return eProjectLoadByNumber(message);
    case E_CMD_PROJECT_OCR_SAVE_FONT: return eSaveFont(message);
    case E_CMD_PROJECT_OCR_LOAD_FONT: return eLoadFont(message);
    default: break;
  }
  for (const Row& row : kCommands) {
    if (row.cmd == message->m_stThreadMsg.eMsgCmd) return row.handler(*this, message);
  }
  return E_TCP_UNKNOWN_COMMAND;
}
