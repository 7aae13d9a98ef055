// Holding and releasing the run engine around project loads.

#include <exception>

#include "commands/CommandHandler.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Exchange.h"
#include "utils/Debug.h"
#include "visualization/VisualizationARMImpl.h"

bool CommandHandler::bStopRunEngine() {
  MessagePtr stop = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_RUNENGINE_STOP,
                                  {E_THREAD_DSP_CORE, E_THREAD_SOURCE});
  // A lost message is only logged: without an evaluation side no answer would come.
  if (!g_exchange || !g_exchange->findChannel(E_THREAD_DSP_CORE)) return false;
  m_poProjectChangeChannel->sendMessage(stop);
  // The evaluation side holds the gate once it answers.
  MessagePtr answer = m_poProjectChangeChannel->receiveMessageBlocking();
  if (!answer) return false;
  m_bRunEngineHeld = true;
  return true;
}

// After a failed load the evaluation side would wait at its gate for a project that
// never comes: hand it an empty project instead, as a project clear does.
void CommandHandler::vReleaseRunEngine() {
  if (!m_bRunEngineHeld) return;
  MessagePtr release = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROJECT_CLEAR,
                                     {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
  try {
    auto owner = m_oProjectOwner.synchronize();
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
