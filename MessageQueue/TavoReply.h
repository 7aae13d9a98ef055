#pragma once
// Replies of the text protocol built in a message: any layer that answers a
// request (the endpoints, the command thread) uses these.

#include <cstddef>
#include <optional>
#include <string>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"
#include "platform/tavo/TavoHeader.h"

namespace tavoreply {

// `header` becomes the reply-OK header of the message's command; the message's
// direction becomes reply OK.
void setStandardReplyHeader(TavoHeader& header, Message& message);
void setStandardReplyHeader(TavoHeader& header, MessagePtr& message);
// Writes the header text in front of the message's payload (or into an emptied one).
void storeTavoHeader(const TavoHeader& header, Message& message, bool clearData);
void storeTavoHeader(const TavoHeader& header, MessagePtr& message, bool clearData);
// Writes the header text into the message's separate header buffer.
void storeTavoHeaderOptimized(const TavoHeader& header, MessagePtr& message);
// The message becomes the error reply of `code`: the header alone, the request's
// payload and attributes are not echoed. 1 for an empty message, otherwise 0.
int makeErrorReply(TavoHeader& header, MessagePtr& message, eTCP_RESULT code);
// The same for a request whose CMD names no command: CMD is `askedCommand`, the
// request's own text, so a client can match the reply (none when it is empty),
// never the message's stand-in command.
int makeErrorReply(TavoHeader& header, MessagePtr& message, eTCP_RESULT code,
                   const std::optional<std::string>& askedCommand);
// The request's CMD text when a reply may echo it: at most kMaxEchoedCommand
// printable ASCII characters; empty otherwise. Escaped on output like any value.
constexpr size_t kMaxEchoedCommand = 128;
std::string echoableCommand(const TavoHeader& request);

}  // namespace tavoreply
