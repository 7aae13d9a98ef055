// The project load, save and get on the command thread: the open document fills
// the load request and takes the save and get replies apart; the evaluation
// side (ProjectDspFunctions) does the tree's half.

#include <string>

#include "commands/CommandHandler.h"
#include "commands/EvaluationAccess.h"
#include "environment/Environment.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

bool bIsRequest(const MessagePtr& m) { return m->m_stThreadMsg.eDir == E_DIR_REQUEST; }

// A project file is named inside the projects folder, never by a path.
bool bIsPlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

void CommandHandler::vFillLoadRequest(ProjectLifetimeOwner& owner, Message& m) {
  m_oVisualization.handleProjectLoading();
  owner.onProjectLoad(m, m.m_oAttachment, &m_oVisualization, boost::none);
}

void CommandHandler::vProjectLoadFinished(bool loaded) {
  auto owner = m_oProjectOwner.synchronize();
  if (Q_P_Project* project = owner->getProject()) {
    m_oVisualization.handleProjectLoadingFinished(loaded, *project);
  } else {
    m_oVisualization.handleProjectNew();
  }
}

eTCP_RESULT CommandHandler::eForwardToEvaluation(MessagePtr& m) {
  if (m->destinationsSize() + 2u > ThreadMsg::MAX_DESTINATIONS) return E_TCP_EXECUTION;
  m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
  return E_TCP_OK;
}

// The start-up request: a new project of the device's identifiers.
eTCP_RESULT CommandHandler::eProjectStartup(MessagePtr& m) {
  if (!bIsRequest(m)) {
    vProjectLoadFinished(m->m_stThreadMsg.eDir == E_DIR_REPLY_OK);
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;  // nobody waits for it
    return E_TCP_OK;
  }
  {
    auto owner = m_oProjectOwner.synchronize();
    if (!owner->newNormalProject(m_oDeviceIdentifiers)) return E_TCP_EXECUTION;
    vFillLoadRequest(*owner, *m);
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectLoad(MessagePtr& m) {
  if (!bIsRequest(m)) {
    const bool loaded = m->m_stThreadMsg.eDir == E_DIR_REPLY_OK;
    vProjectLoadFinished(loaded);
    if (!loaded) return E_TCP_EXECUTION;  // the agent's code
    setStandardReplyHeader(m);
    storeTavoHeader(m, true);
    return E_TCP_OK;
  }
  std::string file;
  if (header.getAttribute("FILE", file) != 0 || !bIsPlainName(file)) return E_TCP_WRONG_PARAMETER;
  bStopRunEngine();
  bool opened = false;
  {
    auto owner = m_oProjectOwner.synchronize();
    opened = owner->load(file, isTeachPlusModeActive(), g_oEnvEntry);
    if (opened) vFillLoadRequest(*owner, *m);
  }
  if (!opened) {
    if (m_bRunEngineHeld) vReleaseRunEngine();
    return E_TCP_FILE_READ;
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectSave(MessagePtr& m) {
  const uint32_t id = m->m_stThreadMsg.u32MsgID;
  if (bIsRequest(m)) {
    std::string file;
    if (header.getAttribute("FILE", file) != 0 || !bIsPlainName(file)) return E_TCP_WRONG_PARAMETER;
    const eTCP_RESULT code = eForwardToEvaluation(m);
    if (code == E_TCP_OK) keepPendingAttributes(id, {file});
    return code;
  }
  std::queue<std::string> kept = takePendingAttributes(id);
  if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  if (kept.empty()) return E_TCP_EXECUTION;
  const std::string file = kept.front();
  bool saved = false;
  {
    auto owner = m_oProjectOwner.synchronize();
    owner->onProjectSave(m->data(), g_oEnvEntry, &m_oVisualization);
    if (Q_P_Project* project = owner->getProject()) m_oVisualization.handleProjectSave(*project);
    saved = owner->saveTo((FileSystem::projectsPath() / file).string());
  }
  m_oVisualization.handleProjectSaveFinished(saved);
  if (!saved) return E_TCP_FILE_WRITE;
  setStandardReplyHeader(m);
  storeTavoHeader(m, true);
  return E_TCP_OK;
}

// Get and subtree get: the project archive (or the module's) behind the header.
eTCP_RESULT CommandHandler::eProjectGet(MessagePtr& m) {
  const bool subtree = m->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_GET_SUBTREE;
  if (bIsRequest(m)) {
    std::string path;
    if (subtree && header.getAttribute("PATH", path) != 0) return E_TCP_WRONG_PARAMETER;
    return eForwardToEvaluation(m);
  }
  if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  {
    auto owner = m_oProjectOwner.synchronize();
    if (subtree) {
      owner->onProjectGetSubtree(m->data());
    } else {
      owner->onProjectGet(m->data());
    }
  }
  setStandardReplyHeader(m);
  header.setAttribute("DATALEN", static_cast<unsigned>(m->getDataSize()));
  storeTavoHeaderOptimized(header, m);
  return E_TCP_OK;
}
