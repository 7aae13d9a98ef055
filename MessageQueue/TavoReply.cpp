/*
 * Turns a request message into its reply in place. setStandardReplyHeader prepares the header and
 * the message's direction, and the store functions then write the header into the payload or the
 * separate buffer. makeErrorReply does both steps for an error. The MessagePtr forms accept an
 * empty pointer.
 */
#include "MessageQueue/TavoReply.h"

namespace tavoreply {

void setStandardReplyHeader(TavoHeader& header, Message& message) {
  message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  // Drops what the header held, so the direction and command must be set after it.
  header.clear();
  header.setDirection(E_DIR_REPLY_OK);
  header.setCommand(message.m_stThreadMsg.eMsgCmd);
}

void setStandardReplyHeader(TavoHeader& header, MessagePtr& message) {
  if (message) setStandardReplyHeader(header, *message);
}

void storeTavoHeader(const TavoHeader& header, Message& message, bool clearData) {
  if (clearData) message.clearData();
  header.toVector(message.m_oData);
}

void storeTavoHeader(const TavoHeader& header, MessagePtr& message, bool clearData) {
  if (message) storeTavoHeader(header, *message, clearData);
}

void storeTavoHeaderOptimized(const TavoHeader& header, MessagePtr& message) {
  if (!message) return;
  message->m_oHeaderData.clear();
  header.toVector(message->m_oHeaderData);
}

int makeErrorReply(TavoHeader& header, MessagePtr& message, eTCP_RESULT code) {
  return makeErrorReply(header, message, code, std::nullopt);
}

int makeErrorReply(TavoHeader& header, MessagePtr& message, eTCP_RESULT code,
                   const std::optional<std::string>& askedCommand) {
  if (!message) return 1;
  setStandardReplyHeader(header, message);
  // No value keeps the message's own command, an empty text leaves the reply without CMD, and any
  // other text replaces it.
  if (askedCommand) {
    header.removeAttribute("CMD");
    if (!askedCommand->empty()) header.setAttribute("CMD", *askedCommand);
  }
  header.setDirection(E_DIR_REPLY_ERROR);
  header.setAttribute("Error", tcpResultText(code));
  storeTavoHeader(header, message, true);
  // Drops a header stored there earlier, so that the error header in the payload is the only one.
  message->m_oHeaderData.clear();
  // Needed because setStandardReplyHeader has set the message to reply OK.
  message->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return 0;
}

std::string echoableCommand(const TavoHeader& request) {
  std::string text;
  if (request.getAttribute("CMD", text) != TavoHeader::kFound) return std::string();
  // Too long a text is refused whole, not cut: 128 characters pass, 129 give an empty string.
  if (text.size() > kMaxEchoedCommand) return std::string();
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7E.
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return std::string();
  return text;
}

}  // namespace tavoreply
