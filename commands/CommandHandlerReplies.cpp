// Building replies in a message.

#include "commands/CommandHandler.h"

#include "MessageQueue/TavoReply.h"

// The parameter hides the handler's own header member, so the reply is built in the header the
// caller passes.
void CommandHandler::setStandardReplyHeader(TavoHeader& header, MessagePtr& message) {
  tavoreply::setStandardReplyHeader(header, message);
}

// Order matters with clearData: eGetUserImage, through the shorter overload, fills in the image
// first and passes false, while eEnvironmentGet passes true and appends its XML afterwards.
void CommandHandler::storeTavoHeader(TavoHeader& header, MessagePtr& message, bool clearData) {
  tavoreply::storeTavoHeader(header, message, clearData);
}

void CommandHandler::storeTavoHeaderOptimized(TavoHeader& header, MessagePtr& message) {
  tavoreply::storeTavoHeaderOptimized(header, message);
}

int CommandHandler::eTcpErrorHandlerTavo(TavoHeader& header, MessagePtr& message,
                                         eTCP_RESULT code) {
  return tavoreply::makeErrorReply(header, message, code);
}
