#pragma once
// The evaluation side's column of the command table: one function per name the
// rows give, defined beside the concept it serves (CommandAgent*.cpp).

#include "evaluation/CommandAgent.h"

namespace agentrow {
// No function of this side: "unknown command".
eTCP_RESULT none(AgentCall& call);
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) \
  eTCP_RESULT evaluationSide(AgentCall& call);
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
}  // namespace agentrow
