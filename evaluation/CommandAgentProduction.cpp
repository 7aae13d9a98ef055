// The production group on the evaluation side: only the temperature is answered;
// the table refuses the rest.

#include "evaluation/AgentRows.h"
#include "evaluation/CommandAgentReply.h"

eTCP_RESULT agentrow::agentTemperature(AgentCall& call) {
  // The sensor has no thermometer to read: a fixed, plausible value.
  call.message->setData("42");
  return eReplyOk(*call.message);
}
