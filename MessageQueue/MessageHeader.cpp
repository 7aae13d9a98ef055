// Between a protocol header and a message.

#include "MessageQueue/Message.h"
#include "platform/tavo/TavoHeader.h"

void Message::configure(const TavoHeader& header) {
  m_stThreadMsg.eDir = header.getDirection();
  // Only the text protocol takes its command from the header. A binary trigger has a fixed one,
  // and any other protocol passes as binary with E_CMD_UNKNOWN.
  switch (header.getProtocol()) {
    case TavoHeader::kProtocolText:
      m_stThreadMsg.eMsgCmd = header.getCommand();
      m_stThreadMsg.eMsgFormat = E_FORMAT_TAVO;
      break;
    case TavoHeader::kProtocolBinaryTrigger:
      m_stThreadMsg.eMsgCmd = E_CMD_TRIGGER;
      m_stThreadMsg.eMsgFormat = E_FORMAT_BINARY;
      break;
    default:
      m_stThreadMsg.eMsgCmd = E_CMD_UNKNOWN;
      m_stThreadMsg.eMsgFormat = E_FORMAT_BINARY;
      break;
  }
  m_stThreadMsg.u32MsgParam = 0;
  getNewID();
  // A copy of its own, so the caller's header may change or go away afterwards. It does not follow
  // later changes to the payload.
  m_poParsedHeader = std::make_shared<const TavoHeader>(header);
}

int tavoHeaderFromMessage(TavoHeader& header, const Message& message) {
  return header.fromVector(message.data());
}

int tavoHeaderOf(TavoHeader& header, const Message& message) {
  if (const TavoHeader* kept = message.parsedHeader()) {
    // Copied out, so the caller can turn `header` into a reply without touching the kept one.
    header = *kept;
    return 0;
  }
  return tavoHeaderFromMessage(header, message);
}

int tavoHeaderToMessage(const TavoHeader& header, Message& message) {
  return header.toVector(message.data());
}
