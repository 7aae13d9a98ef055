// The teach-plus groups on the evaluation side: their agents take every command
// of their group.

#include "evaluation/AgentRows.h"
#include "evaluation/EvaluationSide.h"

eTCP_RESULT agentrow::agentTeachPlusPlay(AgentCall& call) {
  return call.side.myCATP_Play.Execute(*call.message);
}

eTCP_RESULT agentrow::agentTeachPlusRecord(AgentCall& call) {
  return call.side.myCATP_Record.Execute(*call.message, call.teachPlus);
}
