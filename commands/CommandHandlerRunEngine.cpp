// Holding and releasing the run engine around project loads.

#include <chrono>
#include <exception>

#include "commands/CommandHandler.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Exchange.h"
#include "utils/Debug.h"
#include "utils/Env.h"
#include "visualization/VisualizationARMImpl.h"

bool CommandHandler::bStopRunEngine() {
  MessagePtr stop = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_RUNENGINE_STOP,
                                  {E_THREAD_DSP_CORE, E_THREAD_SOURCE});
  // A lost message is only logged: without an evaluation side no answer would come.
  if (!g_exchange || !g_exchange->findChannel(E_THREAD_DSP_CORE)) return false;
  const uint32_t id = stop->m_stThreadMsg.u32MsgID;
  // The evaluation side holds the gate once it answers. The wait is bounded: the
  // command thread must not hang on an evaluation side that cannot answer; the
  // load goes on behind the stop, which the evaluation side still takes first.
  // The bound counts from before the stop is sent, so that an answer's wait never
  // starts later than the stop it answers.
  const auto deadline = m_oEnv.steadyNow() + kRunEngineStopWait;
  m_poProjectChangeChannel->sendMessage(stop);
  for (;;) {
    const std::chrono::milliseconds left = m_oEnv.pollTimeout(deadline);
    if (left.count() == 0) {
      debugPrintf("Warning: the run engine did not stop in time; the load goes on");
      return false;
    }
    MessagePtr answer = m_poProjectChangeChannel->receiveMessageFor(left);
    if (!answer) continue;  // the clock is looked at again
    // A late answer belongs to an earlier stop that gave up.
    if (answer->m_stThreadMsg.u32MsgID != id) continue;
    m_bRunEngineStopped = true;
    return true;
  }
}

// After a failed load the evaluation side would wait at its gate for a project that
// never comes: hand it an empty project instead, as a project clear does.
void CommandHandler::vReleaseRunEngine() {
  if (!m_bRunEngineStopped) return;
  MessagePtr release = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROJECT_CLEAR,
                                     {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
  try {
    ProjectOwnerLock owner(m_oProjectOwner);
    owner->newNormalProject();
    bFillLoadRequest(*owner, *release);
  } catch (const std::exception& e) {
    debugPrintf("Error: no empty project for the evaluation side: %s", e.what());
  }
  const uint32_t id = release->m_stThreadMsg.u32MsgID;
  debugPrintf("Info: releasing the evaluation side with an empty project");
  vSend(release);
  m_u32ReleaseId = id;
}

bool CommandHandler::bConsumeReleaseAnswer(MessagePtr& message) {
  const ThreadMsg& m = message->m_stThreadMsg;
  if (m_u32ReleaseId == 0 || m.u32MsgID != m_u32ReleaseId || m.eDir == E_DIR_REQUEST) {
    return false;
  }
  m_u32ReleaseId = 0;
  m_oVisualization.handleProjectNew();
  return true;  // nobody waits for it; the caller deletes it
}
