// Project rows that read and edit single nodes and the tree's structure.

#include <algorithm>
#include <cstdint>

#include "evaluation/CommandAgentProjectRequest.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "evaluation/NodeStructure.h"
#include "evaluation/NodeValues.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataModApplication.h"

namespace {

void vGetNode(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) return;
  // An absent PATH has already returned with the payload untouched and the result at its starting
  // error.
  r.m.clearData();
  std::string text;
  const eTCP_RESULT code = eGetValue(r.root(), r.text("PATH"), text);
  // The text is stored before the code is looked at, so a failed read also replaces the payload,
  // with an empty text if eGetValue wrote nothing.
  r.m.setData(text);
  if (code == E_TCP_OK) {
    r.ok();
  } else {
    r.result = code;
  }
}

// No attribute is checked here: an absent one reaches eSetValue as an empty text, and an absent or
// invalid RELEASE_LINK as false. A successful edit is committed and followed by a run.
void vSetNode(ProjectRequest& r) REQUIRES(g_RunMutex) {
  const eTCP_RESULT code = eSetValue(r.root(), r.text("PATH"), r.text("VALUE"), r.text("MIN"),
                                     r.text("MAX"), r.text("STEP"), r.flag("RELEASE_LINK"));
  r.vCommitUnless(code, true);
  if (code == E_TCP_OK) r.side.validState.preferNewData = true;
}

void vDeleteNode(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) return;
  const eTCP_RESULT code = eDeleteNode(r.root(), r.text("PATH"));
  // The root does its own work after a deletion before the commit tells the tree and the
  // visualization of the change. After a failure neither happens.
  if (code == E_TCP_OK) r.root()->vAfterDelete(IData::kRunModeNormal);
  r.vCommitUnless(code, true);
}

// The new path (or name) is the answer's payload.
void vAnswerPath(ProjectRequest& r, eTCP_RESULT code, const std::string& path, bool runAfter) REQUIRES(g_RunMutex) {
  // Only a success replaces the payload; after a failure the request's own payload stays in the
  // message.
  if (code == E_TCP_OK) r.m.setData(path);
  r.vCommitUnless(code, runAfter);
}

void vAddModule(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("TYPE") || !r.has("DESCR")) return;
  std::string path;
  // vAnswerPath takes the path by reference and reads it in its body, when eAddModule has already
  // filled it. Taken by value, the copy could be made before that call, since the order of
  // arguments is not fixed.
  vAnswerPath(r, eAddModule(r.root(), r.text("TYPE"), r.text("DESCR"), path), path, false);
}

// Serves both SET_LINK and SETDYNAMIC, which do the same here. The tree runs after a successful
// link, unlike after a rename or a new module.
void vSetLink(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH") || !r.has("LINK")) return;
  r.vCommitUnless(eSetDynamicLink(r.root(), r.text("PATH"), r.text("LINK")), true);
}

void vChangeName(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH") || !r.has("NEW")) return;
  std::string path;
  vAnswerPath(r, eChangeDescr(r.root(), r.text("PATH"), r.text("NEW"), path), path, false);
}

// The root's class and name text.
void vGetName(ProjectRequest& r) REQUIRES(g_RunMutex) {
  // This row also runs for a request whose header did not parse, so it reads no attribute and
  // depends on the tree alone.
  if (!IData::bValidate(r.root())) return;
  const auto* application = dynamic_cast<const IDataModApplication*>(r.root());
  if (application == nullptr) return;
  r.m.setData(application->oGetName());
  r.ok();
}

void vInsertAppend(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) {
    r.result = E_TCP_WRONG_PARAMETER;
    return;
  }
  int length = 0;
  std::vector<uint8_t> data;
  // The binary data follows the header in the same payload, so the header's size is where it
  // starts.
  const size_t offset = r.header.size();
  // A DATALEN that is absent, not convertible, zero or negative leaves the data empty, and the
  // insertion still goes ahead.
  if (r.number("DATALEN", length) == 0 && length > 0) {
    // Only bytes the payload holds.
    const size_t available = r.m.getDataSize() > offset ? r.m.getDataSize() - offset : 0;
    // With a payload of 120 bytes, a header of 100 and a DATALEN of 50, 20 bytes are available and
    // 20 are taken.
    const size_t n = std::min(static_cast<size_t>(length), available);
    data.assign(r.m.data().begin() + offset, r.m.data().begin() + offset + n);
  }
  std::string path;
  // INSERT, APPEND and APPENDCHILD share this function; the command passed last is what tells them
  // apart.
  const eTCP_RESULT code = eHandleInsertAppend(r.root(), r.text("PATH"), r.text("TYPE"), data, path,
                                               r.m.m_stThreadMsg.eMsgCmd);
  // vCommitUnless leaves run alone when the code is an error, which is why it is set once more
  // below.
  vAnswerPath(r, code, path, true);
  r.run = true;  // also after a failure
}

// Visibility and colour marking are set on the node directly and answered with ok(), not commit():
// no change is announced and no run is asked for.
void vSetVisibility(ProjectRequest& r) REQUIRES(g_RunMutex) {
  int visible = 0;
  if (!r.has("PATH") || r.number("VISIBLE", visible) != 0) {
    r.result = E_TCP_WRONG_PARAMETER;
    return;
  }
  int level = r.has("LEVEL") ? HelpersIData::eStringToLevel(r.text("LEVEL")) : 0;
  // A level text that eStringToLevel answers with -1 counts as level 0, the same as no LEVEL at
  // all.
  if (level == -1) level = 0;
  // A missing tree and an unknown path end in the same answer, E_TCP_IDATA_INVALID_PATH.
  IData* node = r.root() != nullptr ? r.root()->poGetIDataByPath(r.text("PATH")) : nullptr;
  if (node == nullptr) {
    r.result = E_TCP_IDATA_INVALID_PATH;
    return;
  }
  node->vSetGuiVisible(visible != 0, level);
  r.ok();
}

void vSetColorMarking(ProjectRequest& r) REQUIRES(g_RunMutex) {
  int value = 0;
  if (!r.has("PATH") || r.number("VALUE", value) != 0) {
    r.result = E_TCP_WRONG_PARAMETER;
    return;
  }
  IData* node = r.root() != nullptr ? r.root()->poGetIDataByPath(r.text("PATH")) : nullptr;
  if (node == nullptr) {
    r.result = E_TCP_IDATA_INVALID_PATH;
    return;
  }
  node->vSetUseForColorMarking(value != 0, true);
  r.ok();
}

void vCopyOrMove(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH") || !r.has("PATH_PASTE") || !r.has("INSERT")) return;
  const bool copy = r.m.m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_COPY_AND_PASTE;
  // The two functions must keep the same signature to be chosen like this. Any command other than
  // COPY_AND_PASTE moves, so a further row using this function would move too.
  auto operation = copy ? eCopyPaste : eMove;
  r.vCommitUnless(operation(r.root(), r.text("PATH"), r.text("PATH_PASTE"), r.text("INSERT")), false);
}

void vSetRunCounter(ProjectRequest& r) REQUIRES(g_RunMutex) {
  r.vCommitUnless(eSetRunCounter(r.root(), r.text("VALUE")), false);
}

void vSetBinary(ProjectRequest& r) REQUIRES(g_RunMutex) {
  // The size is passed on as an int, so a larger payload is capped: 3000000000 bytes would be
  // given as 2147483647.
  const int size = static_cast<int>(std::min<size_t>(r.m.getDataSize(), INT32_MAX));
  // eSetBinary gets the whole payload with the header's size beside it, and DATALEN as unconverted
  // text, whereas vInsertAppend cuts out the bytes itself.
  r.vCommitUnless(eSetBinary(r.root(), r.text("PATH"), r.text("DATALEN"), size, r.m.data().data(),
                             r.flag("RELEASE_LINK"), r.header.size()),
                  true);
}

constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_GET_NODE, true, vGetNode},
    {E_CMD_PROJECT_SET_NODE, true, vSetNode},
    {E_CMD_PROJECT_DELETE_NODE, true, vDeleteNode},
    {E_CMD_PROJECT_ADD_MODULE, true, vAddModule},
    {E_CMD_PROJECT_SET_LINK, true, vSetLink},
    {E_CMD_PROJECT_SETDYNAMIC, true, vSetLink},
    {E_CMD_PROJECT_SET_NODE_NAME, true, vChangeName},
    {E_CMD_PROJECT_SETDESCRIPTION, true, vChangeName},
    {E_CMD_PROJECT_GET_NAME, false, vGetName},
    {E_CMD_PROJECT_INSERT, true, vInsertAppend},
    {E_CMD_PROJECT_APPEND, true, vInsertAppend},
    {E_CMD_PROJECT_APPENDCHILD, true, vInsertAppend},
    {E_CMD_PROJECT_SET_VISIBILITY, true, vSetVisibility},
    {E_CMD_PROJECT_SET_USE_FOR_COLOR_MARKING, true, vSetColorMarking},
    {E_CMD_PROJECT_COPY_AND_PASTE, true, vCopyOrMove},
    {E_CMD_PROJECT_MOVE, true, vCopyOrMove},
    {E_CMD_PROJECT_SET_RUN_COUNTER, true, vSetRunCounter},
    {E_CMD_PROJECT_SET_BINARY, true, vSetBinary},
};

}  // namespace

const ProjectRow* poNodeRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
