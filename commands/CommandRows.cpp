#include "commands/CommandRows.h"

#include "commands/CommandHandler.h"
#include "platform/tavo/CommandInfo.h"

namespace {

// By the row's place in the command table, which is in value order.
constexpr CommandRowHandler kHandlers[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) &commandrow::commandSide,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
};

}  // namespace

CommandRowHandler commandHandlerOf(EnumMsgCmd cmd) {
  const tavo::CommandInfo* row = tavo::findCommand(cmd);
  if (row == nullptr) return nullptr;
  const size_t index = static_cast<size_t>(row - tavo::commandTable());
  if (index >= sizeof kHandlers / sizeof kHandlers[0]) return nullptr;
  const CommandRowHandler handler = kHandlers[index];
  return handler == &commandrow::none ? nullptr : handler;
}

// The rows whose work is the handler's own.
namespace commandrow {

eTCP_RESULT none(CommandHandler&, MessagePtr&) { return E_TCP_UNKNOWN_COMMAND; }

eTCP_RESULT eTeachPlusPlay(CommandHandler& h, MessagePtr& m) { return h.eTeachPlusPlay(m); }
eTCP_RESULT eTeachPlusRecord(CommandHandler& h, MessagePtr& m) { return h.eTeachPlusRecord(m); }
eTCP_RESULT eProjectStartup(CommandHandler& h, MessagePtr& m) { return h.eProjectStartup(m); }
eTCP_RESULT eProjectLoad(CommandHandler& h, MessagePtr& m) { return h.eProjectLoad(m); }
eTCP_RESULT eProjectSave(CommandHandler& h, MessagePtr& m) { return h.eProjectSave(m); }
eTCP_RESULT eProjectGet(CommandHandler& h, MessagePtr& m) { return h.eProjectGet(m); }
eTCP_RESULT eProjectSet(CommandHandler& h, MessagePtr& m) { return h.eProjectSet(m); }
eTCP_RESULT eProjectClear(CommandHandler& h, MessagePtr& m) { return h.eProjectClear(m); }
eTCP_RESULT eProjectCreateDefaultTree(CommandHandler& h, MessagePtr& m) {
  return h.eProjectCreateDefaultTree(m);
}
eTCP_RESULT eProjectLoadByNumber(CommandHandler& h, MessagePtr& m) { return h.eProjectLoadByNumber(m); }
eTCP_RESULT eSaveFont(CommandHandler& h, MessagePtr& m) { return h.eSaveFont(m); }
eTCP_RESULT eLoadFont(CommandHandler& h, MessagePtr& m) { return h.eLoadFont(m); }
eTCP_RESULT eSaveResultFile(CommandHandler& h, MessagePtr& m) { return h.eSaveResultFile(m); }
eTCP_RESULT eVisuRequest(CommandHandler& h, MessagePtr& m) { return h.eVisualizationRequest(m); }
eTCP_RESULT eVisuData(CommandHandler& h, MessagePtr& m) { return h.eVisualizationData(m); }
eTCP_RESULT eSaveUserImage(CommandHandler& h, MessagePtr& m) { return h.eSaveUserImage(m); }
eTCP_RESULT eGetUserImage(CommandHandler& h, MessagePtr& m) { return h.eGetUserImage(m); }
eTCP_RESULT eDeleteUserImage(CommandHandler& h, MessagePtr& m) { return h.eDeleteUserImage(m); }

}  // namespace commandrow
