// The project group on the evaluation side: the common frame of every request,
// the load group and the project transfer (ProjectDspFunctions); the rows of
// each concept are in CommandAgentProject*.cpp.

#include <string>
#include <utility>
#include <vector>

#include "evaluation/AgentRows.h"
#include "evaluation/CommandAgentProjectRequest.h"
#include "evaluation/CommandAgentReply.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "evaluation/ProjectDspFunctions.h"
#include "evaluation/ProjectLoadCommands.h"
#include "platform/tavo/TavoHeader.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "runtime/HeapRelease.h"
#include "runtime/TreeLock.h"
#include "utils/Debug.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

eTCP_RESULT eLoadGroup(Message& message, const std::shared_ptr<Channel>& channel,
                       WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  std::vector<MessagePtr> notices;
  TreeLock tree;
  IData* const before = g_oDataTree.root();
  std::vector<std::pair<std::string, std::string>> chunks;
  side.myCATP_Play.getChunkData(0, chunks);
  eTCP_RESULT result = E_TCP_OK;
  {
    // The copy goes before the heap is released below: a large block may
    // come from the arena's free memory rather than a mapping of its own.
    const std::vector<uint8_t> payload = message.data();
    PlayHold play(side.myCATP_Play);
    Q_P_ProjectDspFunctions::onProjectLoad(channel, payload, message.m_oAttachment, result,
                                           message, play.results(), chunks, dsp, notices, side.env);
  }
  // The run engine's next cycle drops what the devices hold for the old project;
  // a refused load kept it. The new tree was built beside the old one, so a
  // replaced tree never has the old one's address.
  const bool replaced = g_oDataTree.root() != before;
  if (replaced) side.bIsProjectLoadAction.store(true);
  // The request's project is in the tree now; the reply carries none of it.
  message.clearData();
  // Opens the gate only when the start or a run-engine stop holds it, so a load
  // that did not stop the run engine cannot let it through twice.
  side.stopRunEngineAtProjectLoad.releaseAfterLoad();
  // The TCP servers' inboxes are never waited on with the tree held.
  tree.vRelease();
  // The old tree and the new one were in memory at once: the old one's pages go
  // back before the reply, not at the main loop's next release.
  if (replaced) vReleaseFreeHeap();
  Q_P_ProjectDspFunctions::vSendNotices(channel, side.notices, notices);
  return result;
}

// The tree for a get or subtree get: outside teach-plus playback after the wait
// for a valid tree, so that a read after a trigger sees the triggered run.
void vTakeForRead(EvaluationSide& side, bool subtree) ACQUIRE(g_RunMutex) {
  if (subtree && side.validState.preferNewData) {
    // The wait asks for a run after this moment; the counter is read under the tree.
    TreeLock tree;
    side.validState.triggerRunCounter = HelpersIData::u64GetRealRunCounter(g_oDataTree.root());
  }
  if (isTeachPlusModeActive()) {
    g_RunMutex.wait();
  } else {
    pendOnValidState(side.validState, side.env);
  }
}

// Save, get and subtree get: the reply's two vectors replace the request.
eTCP_RESULT eTransfer(Message& message, EvaluationSide& side) {
  const EnumMsgCmd cmd = message.m_stThreadMsg.eMsgCmd;
  TavoHeader header;
  std::string text;
  if (header.fromBytes(message.data().data(), message.data().size()) == 0) {
    header.getAttribute(cmd == E_CMD_PROJECT_SAVE ? "FILE" : "PATH", text);
  }
  eTCP_RESULT result = E_TCP_OK;
  if (cmd == E_CMD_PROJECT_SAVE) {
    g_RunMutex.wait();
  } else {
    vTakeForRead(side, cmd == E_CMD_PROJECT_GET_SUBTREE);
  }
  TreeLock tree(TreeLock::Adopt{});
  switch (cmd) {
    case E_CMD_PROJECT_SAVE:
      Q_P_ProjectDspFunctions::onProjectSave(message.data(), text, result, &message);
      break;
    case E_CMD_PROJECT_GET: {
      // The results are read under the play semaphore, as the fast run writes them.
      PlayHold play(side.myCATP_Play);
      Q_P_ProjectDspFunctions::onProjectGet(message.data(), result, message, play.results());
      break;
    }
    default: {
      PlayHold play(side.myCATP_Play);
      Q_P_ProjectDspFunctions::onProjectGetSubtree(text, message.data(), result, message,
                                                   play.results());
      break;
    }
  }
  return result;
}

// The frame of every request of the group: an error until it succeeds, and an
// empty request refused. False when refused, with `result` its code.
bool bAccept(Message& m, EvaluationSide& side, eTCP_RESULT& result) {
  m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  if (m.getDataSize() != 0 || m.tokenRouting() == E_TOKEN_ROUTING_LOAD) return true;
  // A refused load must not leave the run engine stopped for it.
  if (bIsProjectLoadCommand(m.m_stThreadMsg.eMsgCmd)) side.stopRunEngineAtProjectLoad.releaseAfterLoad();
  result = E_TCP_FILE_READ;
  return false;
}

}  // namespace

eTCP_RESULT eRunProjectRow(AgentCall& call, void (*run)(ProjectRequest&), bool needsHeader) {
  Message& m = *call.message;
  eTCP_RESULT refused = E_TCP_OK;
  if (!bAccept(m, call.side, refused)) return refused;
  ProjectRequest request(m, call.dsp, call.side);
  if (needsHeader && !request.parsed) return request.result;
  g_RunMutex.wait();
  TreeLock tree(TreeLock::Adopt{});
  run(request);
  vPerformRunIfNeeded(g_oDataTree.root(), call.dsp, request.run, call.side);
  return request.result;
}

namespace agentrow {

eTCP_RESULT agentLoad(AgentCall& call) {
  eTCP_RESULT refused = E_TCP_OK;
  if (!bAccept(*call.message, call.side, refused)) return refused;
  return eLoadGroup(*call.message, call.channel, call.dsp, call.side);
}

eTCP_RESULT agentTransfer(AgentCall& call) {
  eTCP_RESULT refused = E_TCP_OK;
  if (!bAccept(*call.message, call.side, refused)) return refused;
  return eTransfer(*call.message, call.side);
}

// Commands of the group without a function here (the OCR training, the name list, ...).
eTCP_RESULT projectNotExecuted(AgentCall& call) {
  eTCP_RESULT refused = E_TCP_OK;
  if (!bAccept(*call.message, call.side, refused)) return refused;
  return E_TCP_IDATA_EXECUTION;
}

}  // namespace agentrow
