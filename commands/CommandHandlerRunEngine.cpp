// Holding and releasing the run engine around project loads.

#include <exception>

#include "commands/CommandHandler.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Exchange.h"
#include "utils/Debug.h"
#include "visualization/VisualizationARMImpl.h"

bool CommandHandler::bStopRunEngine() {
  MessagePtr stop(new Message());
  ThreadMsg& m = stop->m_stThreadMsg;
  m.eDir = E_DIR_REQUEST;
  m.eMsgFormat = E_FORMAT_BINARY;
  m.eMsgCmd = E_CMD_RUNENGINE_STOP;
  stop->appendDestination(E_THREAD_DSP_CORE);
  stop->appendDestination(E_THREAD_SOURCE);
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
  MessagePtr release(new Message());
  ThreadMsg& m = release->m_stThreadMsg;
  m.eDir = E_DIR_REQUEST;
  m.eMsgFormat = E_FORMAT_BINARY;
  m.eMsgCmd = E_CMD_PROJECT_CLEAR;
  release->appendDestination(E_THREAD_DSP_CORE);
  release->appendDestination(E_THREAD_COMMAND);
  try {
    auto owner = m_oProjectOwner.synchronize();
    owner->newNormalProject();
    owner->onProjectLoad(*release, release->m_oAttachment, &m_oVisualization, boost::none);
  } catch (const std::exception& e) {
    debugPrintf("Error: no empty project for the evaluation side: %s", e.what());
  }
  const uint32_t id = m.u32MsgID;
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
