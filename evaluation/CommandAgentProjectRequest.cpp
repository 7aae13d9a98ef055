/*
 * Reads a request's header once, on construction, and gives the rows their ways to end the
 * request. Failure is the starting state, so a row that merely returns has refused. A row that
 * changed the tree ends in commit(), directly or through vCommitUnless(), which announces the
 * change and then answers OK; one that changed nothing to announce calls ok() alone.
 */
#include "evaluation/CommandAgentProjectRequest.h"

#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataText.h"
#include "runtime/DataTree.h"
#include "visualization/VisualizationDSPImpl.h"

ProjectRequest::ProjectRequest(Message& message,
                               WebVisualization::VisualizationDSPImpl& visualization,
                               EvaluationSide& evaluation)
    : m(message), dsp(visualization), side(evaluation) {
  parsed = tavoHeaderFromMessage(header, message) == 0;
}

void ProjectRequest::ok() {
  m.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  result = E_TCP_OK;
}

void ProjectRequest::commit() {
  if (IData* tree = root()) tree->vChanged(IData::kRunModeNormal);
  g_oDataTree.vChanged();
  dsp.nodesListsUpdateRequiered();
  ok();
}

void ProjectRequest::vCommitUnless(eTCP_RESULT code, bool runAfter) {
  if (code != E_TCP_OK) {
    // The run flag keeps its value here, so a row that wants a run after a failure sets it itself.
    result = code;
    return;
  }
  commit();
  run = runAfter;
}

std::string ProjectRequest::text(const char* name) const {
  std::string value;
  header.getAttribute(name, value);
  return value;
}

bool ProjectRequest::flag(const char* name) const {
  const std::string value = text(name);
  return isValidBool(value) && getBool(value);
}
