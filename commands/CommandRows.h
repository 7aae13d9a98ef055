#pragma once
// The command thread's column of the command table (platform/tavo/CommandTable.def,
// column commandSide): one function per name the rows give, defined beside the
// concept it serves, or a member of the command handler (member(f) in the row). A
// function stores its reply in the message and returns 0, forwards the message,
// or returns the error code the reply carries.

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"

class CommandHandler;

using CommandRowHandler = eTCP_RESULT (*)(CommandHandler& handler, MessagePtr& message);

namespace commandrow {
// No function of the command thread: "unknown command".
eTCP_RESULT none(CommandHandler& handler, MessagePtr& message);
// A member row declares nothing new: it names none again.
#define member(function) none
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) \
  eTCP_RESULT commandSide(CommandHandler& handler, MessagePtr& message);
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
#undef member
}  // namespace commandrow

// The command's function; null for a command not in the table or one whose row
// says none.
CommandRowHandler commandHandlerOf(EnumMsgCmd cmd);
