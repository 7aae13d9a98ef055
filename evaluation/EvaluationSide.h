#pragma once
// What the message agent and the run engine share beside the data tree and the
// teach-plus sender. The composition root builds it before both threads and keeps
// it until both are joined (the run engine is stopped after the message agent, so
// neither can own it). Each field states its guard.

#include <atomic>
#include <cstdint>

#include "TCP/NoticeSlots.h"
#include "TCP/WorkerWake.h"
#include "utils/Env.h"
#include "evaluation/ProjectDspFunctions.h"
#include "evaluation/RunEngineGate.h"
#include "teachplus/CommandAgentTeachPlusPlay.h"
#include "teachplus/CommandAgentTeachPlusRecord.h"

// What the next valid-state wait is asked to wait for. Message-agent thread only.
struct ValidStateRequest {
  bool preferNewData = false;    // a trigger: wait for a run after triggerRunCounter
  bool preferValidData = false;  // an immediate run: wait for a valid state
  uint64_t triggerRunCounter = 0;
};

struct EvaluationSide {
  // `owner`, the command side's open project, and `slots`, the command servers'
  // notices, outlive this.
  explicit EvaluationSide(Env& e, GuardedProjectOwner* owner = nullptr,
                          NoticeSlots* slots = nullptr)
      : env(e), notices(slots), myCATP_Play(e, owner) {}

  Env& env;  // the clock of the valid-state wait
  NoticeSlots* const notices;  // none: a notice goes by the channel
  // The run engine's gate; locks itself. A cycle takes it before the tree.
  RunEngineGate stopRunEngineAtProjectLoad ACQUIRED_BEFORE(g_RunMutex);
  // Set by the load group, cleared by the run engine: the devices' data of the
  // next cycle belongs to the project before.
  std::atomic<bool> bIsProjectLoadAction{false};  // atomic, sequentially consistent
  // The teach-plus agents: Execute on the message-agent thread, the run engine's
  // hooks on its own; their shared fields are atomic or semaphore-guarded.
  CommandAgentTeachPlusPlay myCATP_Play;
  CommandAgentTeachPlusRecord myCATP_Record{&Q_P_ProjectDspFunctions::onProjectSave};
  ValidStateRequest validState;  // message-agent thread only
  // Ends the message agent's idle wait when what it polls besides its channel may
  // have changed: the report's new figures, a run's output. Any thread signals.
  WorkerWake agentWake;
};
