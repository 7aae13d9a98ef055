// The project group on the evaluation side: the common frame of every request,
// the load group, and the dispatch to the rows of each concept
// (CommandAgentProject*.cpp). The project record is not read yet: every load
// builds the device's default tree, and save, get and subtree are not served.

#include <string>
#include <utility>
#include <vector>

#include "commands/CommandAgent.h"
#include "commands/CommandAgentProjectRequest.h"
#include "commands/CommandAgentReply.h"
#include "commands/EvaluationAccess.h"
#include "commands/EvaluationSide.h"
#include "commands/ProjectLoadCommands.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "runtime/TreeLock.h"
#include "utils/Debug.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

// Project records cannot be read yet: every load builds the device's default tree,
// as for a new project.
eTCP_RESULT eLoadTree(IData*& root, Message& message,
                      WebVisualization::VisualizationDSPImpl& dsp) {
  if (IData::bValidate(root)) delete root;
  root = nullptr;
  IData::setTeachPlusPlayMode(isTeachPlusModeActive());
  root = HelpersIData::poCreateDefaultTree(HelpersIData::kFirstDefaultKind, {});
  dsp.nodesListsUpdateRequiered();
  if (root == nullptr) {
    debugPrintf("Failed to create/load IData tree!");
    return E_TCP_IDATA_EXECUTION;
  }
  return eReplyOk(message);
}

eTCP_RESULT eLoadGroup(IData*& root, Message& message,
                       WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  TreeLock tree;
  // The run engine's next cycle drops what the devices hold for the old project.
  side.bIsProjectLoadAction.store(true);
  std::vector<std::pair<std::string, std::string>> chunks;
  side.myCATP_Play.getChunkData(0, chunks);
  const eTCP_RESULT result = eLoadTree(root, message, dsp);
  // Opens the gate only when the start or a run-engine stop holds it, so a load
  // that did not stop the run engine cannot let it through twice.
  side.stopRunEngineAtProjectLoad.releaseAfterLoad();
  return result;
}

// The project transfer (save, get, subtree) reads and writes project records,
// which this build does not have yet.
bool bIsTransferCommand(EnumMsgCmd cmd) {
  return cmd == E_CMD_PROJECT_SAVE || cmd == E_CMD_PROJECT_GET ||
         cmd == E_CMD_PROJECT_GET_SUBTREE;
}

const ProjectRow* poRowOf(EnumMsgCmd cmd) {
  for (auto find : {poNodeRow, poGeometryRow, poImageRow, poSpreadsheetRow, poTeachRow}) {
    if (const ProjectRow* row = find(cmd)) return row;
  }
  return nullptr;
}

// The immediate run a row asked for, then the tree back: the row took it.
void vReleaseAfterRow(IData*& root, WebVisualization::VisualizationDSPImpl& dsp,
                      ProjectRequest& request) NO_THREAD_SAFETY_ANALYSIS {
  vPerformRunIfNeeded(root, dsp, request.run, request.side);
  vReleaseIDataSemaphore();
}

}  // namespace

eTCP_RESULT eCommandAgentTAVO_Project(IData*& root, MessagePtr& message,
                                      const std::shared_ptr<Channel>&,
                                      WebVisualization::VisualizationDSPImpl& dsp,
                                      EvaluationSide& side) {
  Message& m = *message;
  const EnumMsgCmd cmd = m.m_stThreadMsg.eMsgCmd;
  m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  const bool load = bIsProjectLoadCommand(cmd);
  if (m.getDataSize() == 0 && m.tokenRouting() != E_TOKEN_ROUTING_LOAD) {
    // A refused load must not leave the run engine stopped for it.
    if (load) side.stopRunEngineAtProjectLoad.releaseAfterLoad();
    return E_TCP_FILE_READ;
  }
  if (load) return eLoadGroup(root, m, dsp, side);
  if (bIsTransferCommand(cmd)) return E_TCP_UNKNOWN_COMMAND;
  // Commands without a row (the OCR training, the name list, ...) are not executed.
  const ProjectRow* row = poRowOf(cmd);
  if (row == nullptr) return E_TCP_IDATA_EXECUTION;
  ProjectRequest request(root, m, dsp, side);
  if (!row->header || request.parsed) row->run(request);
  if (request.bHeld()) vReleaseAfterRow(root, dsp, request);
  return request.result;
}
