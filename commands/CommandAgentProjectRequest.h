#pragma once
// One project-group request on the evaluation side: its header, its hold on the
// data tree and what it answers. Rows of the command table work on it; the frame
// (CommandAgentProject.cpp) releases the tree, after the immediate run when a
// row asked for one.

#include <cstddef>
#include <string>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"
#include "platform/tavo/TavoHeader.h"

#include "utils/ThreadAnnotations.h"

class IData;
struct EvaluationSide;
namespace WebVisualization {
class VisualizationDSPImpl;
}

struct ProjectRequest {
  ProjectRequest(IData*& tree, Message& message, WebVisualization::VisualizationDSPImpl& visualization,
                 EvaluationSide& evaluation);
  ~ProjectRequest() = default;
  ProjectRequest(const ProjectRequest&) = delete;
  ProjectRequest& operator=(const ProjectRequest&) = delete;

  // The tree lock; `takeValid` waits for a valid tree first. Each takes it once.
  // A row takes it on demand and the frame gives it back, a hold across calls
  // that the lock analysis cannot follow.
  void take() NO_THREAD_SAFETY_ANALYSIS;
  void takeValid() NO_THREAD_SAFETY_ANALYSIS;
  bool bHeld() const { return held; }

  // The tree changed: tell the tree and the visualization, answer OK.
  void commit();
  void ok();
  // commit, and run the tree once before the release.
  void commitAndRun() {
    commit();
    run = true;
  }
  // A setter's code: 0 commits (and runs when asked); anything else is the answer.
  void vCommitUnless(eTCP_RESULT code, bool runAfter);

  // Attributes of the header; an absent text is empty.
  bool has(const char* name) const { return header.hasAttribute(name); }
  std::string text(const char* name) const;
  // 0 when present and convertible.
  int number(const char* name, int& value) const { return header.getAttribute(name, value); }
  int number(const char* name, unsigned& value) const { return header.getAttribute(name, value); }
  // "RELEASE_LINK": true or false when valid, else false.
  bool flag(const char* name) const;

  IData*& root;
  Message& m;
  WebVisualization::VisualizationDSPImpl& dsp;
  EvaluationSide& side;
  TavoHeader header;
  bool parsed = false;
  eTCP_RESULT result = E_TCP_IDATA_EXECUTION;
  bool run = false;

 private:
  bool held = false;
};

// A row of the command table: with `header`, a request whose header did not
// parse is refused (E_TCP_IDATA_EXECUTION) before the row runs.
struct ProjectRow {
  EnumMsgCmd cmd;
  bool header;
  void (*run)(ProjectRequest&);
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
