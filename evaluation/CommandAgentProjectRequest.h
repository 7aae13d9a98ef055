#pragma once
// One project-group request on the evaluation side: its header and what it
// answers. Rows of the command table work on it while the frame
// (CommandAgentProject.cpp) holds the data tree for them; the frame gives it
// back after the immediate run when a row asked for one.

#include <cstddef>
#include <string>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"
#include "platform/tavo/TavoHeader.h"
#include "runtime/DataTree.h"

class IData;
struct EvaluationSide;
namespace WebVisualization {
class VisualizationDSPImpl;
}

struct ProjectRequest {
  ProjectRequest(Message& message, WebVisualization::VisualizationDSPImpl& visualization,
                 EvaluationSide& evaluation);
  ~ProjectRequest() = default;
  ProjectRequest(const ProjectRequest&) = delete;
  ProjectRequest& operator=(const ProjectRequest&) = delete;

  // The process's tree, or null.
  IData* root() const REQUIRES(g_RunMutex) { return g_oDataTree.root(); }

  // The tree changed: tell the tree and the visualization, answer OK.
  void commit() REQUIRES(g_RunMutex);
  void ok();
  // commit, and run the tree once before the release.
  void commitAndRun() REQUIRES(g_RunMutex) {
    commit();
    run = true;
  }
  // A setter's code: 0 commits (and runs when asked); anything else is the answer.
  void vCommitUnless(eTCP_RESULT code, bool runAfter) REQUIRES(g_RunMutex);

  // Attributes of the header; an absent text is empty.
  bool has(const char* name) const { return header.hasAttribute(name); }
  std::string text(const char* name) const;
  // 0 when present and convertible.
  int number(const char* name, int& value) const { return header.getAttribute(name, value); }
  int number(const char* name, unsigned& value) const { return header.getAttribute(name, value); }
  // "RELEASE_LINK": true or false when valid, else false.
  bool flag(const char* name) const;

  Message& m;
  WebVisualization::VisualizationDSPImpl& dsp;
  EvaluationSide& side;
  TavoHeader header;
  bool parsed = false;
  eTCP_RESULT result = E_TCP_IDATA_EXECUTION;
  bool run = false;
};

// A row of the command table: with `header`, a request whose header did not
// parse is refused (E_TCP_IDATA_EXECUTION) before the row runs. Every row
// function is REQUIRES(g_RunMutex): the call through the table is one the
// analysis cannot follow, so the frame takes the tree around it.
struct ProjectRow {
  // How the frame takes the tree: at once, or after the wait for a valid tree.
  enum class Hold { kTree, kValidTree };
  EnumMsgCmd cmd;
  bool header;
  void (*run)(ProjectRequest&);
  Hold hold = Hold::kTree;
};

template <size_t N>
const ProjectRow* poFindRow(const ProjectRow (&rows)[N], EnumMsgCmd cmd) {
  for (const ProjectRow& row : rows) {
    if (row.cmd == cmd) return &row;
  }
  return nullptr;
}

// The rows of each concept's file; null for a command they do not serve.
const ProjectRow* poNodeRow(EnumMsgCmd cmd);
const ProjectRow* poGeometryRow(EnumMsgCmd cmd);
const ProjectRow* poImageRow(EnumMsgCmd cmd);
const ProjectRow* poSpreadsheetRow(EnumMsgCmd cmd);
const ProjectRow* poTeachRow(EnumMsgCmd cmd);
const ProjectRow* poFontRow(EnumMsgCmd cmd);
