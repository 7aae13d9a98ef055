#include "commands/CommandRows.h"

#include "commands/CommandHandler.h"
#include "platform/tavo/CommandInfo.h"

namespace commandrow {
namespace {

// A row that names a member of the handler.
template <eTCP_RESULT (CommandHandler::*function)(MessagePtr&)>
eTCP_RESULT memberRow(CommandHandler& handler, MessagePtr& message) {
  return (handler.*function)(message);
}

// By the row's place in the command table, which is in value order.
constexpr CommandRowHandler kHandlers[] = {
#define member(function) memberRow<&CommandHandler::function>
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) &commandSide,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
#undef member
};

}  // namespace
}  // namespace commandrow

CommandRowHandler commandHandlerOf(EnumMsgCmd cmd) {
  const tavo::CommandInfo* row = tavo::findCommand(cmd);
  if (row == nullptr) return nullptr;
  const size_t index = static_cast<size_t>(row - tavo::commandTable());
  if (index >= sizeof commandrow::kHandlers / sizeof commandrow::kHandlers[0]) return nullptr;
  const CommandRowHandler handler = commandrow::kHandlers[index];
  return handler == &commandrow::none ? nullptr : handler;
}

eTCP_RESULT commandrow::none(CommandHandler&, MessagePtr&) { return E_TCP_UNKNOWN_COMMAND; }
