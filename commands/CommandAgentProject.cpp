// The project group on the evaluation side. Only the load group is built: every
// load puts a new tree in place and opens the run engine's gate; the node, image
// and module commands answer E_TCP_UNKNOWN_COMMAND until they are built.

#include <string>
#include <utility>
#include <vector>

#include "commands/CommandAgent.h"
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

}  // namespace

eTCP_RESULT eCommandAgentTAVO_Project(IData*& root, MessagePtr& message,
                                      const std::shared_ptr<Channel>&,
                                      WebVisualization::VisualizationDSPImpl& dsp,
                                      EvaluationSide& side) {
  Message& m = *message;
  m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  const bool load = bIsProjectLoadCommand(m.m_stThreadMsg.eMsgCmd);
  if (m.getDataSize() == 0 && m.tokenRouting() != E_TOKEN_ROUTING_LOAD) {
    // A refused load must not leave the run engine stopped for it.
    if (load) side.stopRunEngineAtProjectLoad.releaseAfterLoad();
    return E_TCP_FILE_READ;
  }
  if (load) return eLoadGroup(root, m, dsp, side);
  return E_TCP_UNKNOWN_COMMAND;
}
