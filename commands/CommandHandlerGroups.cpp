// The command groups whose handlers are not built yet: their commands are unknown,
// so that no client takes a command for done that nothing did.

#include "commands/CommandHandler.h"

eTCP_RESULT CommandHandler::eCommandHandlerTAVO_Production(MessagePtr&) {
  return E_TCP_UNKNOWN_COMMAND;
}
