// The project transfer of the evaluation side (see ProjectDspFunctions.h).

#include "evaluation/ProjectDspFunctions.h"

#include <optional>

#include "MessageQueue/Channels/Channel.h"
#include "TCP/NoticeSlots.h"
#include "evaluation/DefaultTreeSelection.h"
#include "evaluation/OutputProxies.h"
#include "platform/archive/ContainerAdapter.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "platform/device/Manager.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/InputCollectionBase.h"
#include "platform/idata/ProcessGlobals.h"
#include "platform/serializer/Transporter.h"
#include "platform/tavo/TavoHeader.h"
#include "project/ProjectOpenMode.h"
#include "project/TransferRecords.h"
#include "runtime/DeviceState.h"
#include "runtime/ProcessClose.h"
#include "teachplus/TeachPlusSample.h"
#include "utils/Debug.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

// Null for a null root or one that is not an application module, since the cast then fails;
// callers test the result before using it.
IDataBasicString* poRootString(IData* root, const char* name) {
  auto* application = dynamic_cast<IDataModApplication*>(root);
  return application != nullptr ? application->poGetStringNode(name) : nullptr;
}

// A missing node and an empty value look the same to the caller: both give an empty string.
std::string rootText(IData* root, const char* name) {
  IDataBasicString* node = poRootString(root, name);
  return node != nullptr ? node->value() : std::string();
}

// A project set keeps the name its content carries.
void setFilenamePathInProject(IData* root, const std::string& fileName, const Message* message) {
  // A null message, as the save passes, skips this test, so the name is written.
  if (message != nullptr && message->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_SET) return;
  if (IDataBasicString* node = poRootString(root, IDataModApplication::kFileNameName)) {
    node->assign(fileName);
  }
}

// The global tree is emptied first; the old one is destroyed when the local owner goes out of
// scope. A pointer that bValidate() rejects is released instead, so no destructor runs on it.
void deleteTheOldProject() REQUIRES(g_RunMutex) {
  std::unique_ptr<IData> old = g_oDataTree.exchange(nullptr);
  if (!IData::bValidate(old.get())) old.release();
}

std::optional<int> toStd(const boost::optional<int>& value) {
  return value ? std::optional<int>(*value) : std::nullopt;
}

// The tree read from `content`, or null; `clean` false when the reader reported errors.
IData* loadIDataFromMemory(const ContainerAdapter& content, int& status, bool& clean) {
  // Cleared before the size test, so empty content counts as not clean and leaves the status
  // untouched. A root can come back with this still false; the caller then has to dispose of it.
  clean = false;
  if (content.size() == 0) return nullptr;
  Transporter::ProjectDeserializer reader;
  reader.setStopCheck(bProcessCloseRequested);
  IData* root = reader.loadFromMemory(content);
  status = reader.getProjectCompatibilityStatus();
  for (const std::string& error : reader.getErrors()) {
    debugPrintf("Transporter::Project::loadFromMemory error: (%s)", error.c_str());
  }
  clean = reader.getErrors().empty();
  return root;
}

// Each collection replaces the one before on the tree's input device and camera.
void setTeachPlusCollectionLoaders(IData* root, const boost::any& attachment,
                                   const Q_P_ProjectDspFunctions::ChunkPairs& chunks,
                                   WebVisualization::VisualizationDSPImpl& dsp)
    REQUIRES(g_RunMutex) {
  if (root == nullptr) return;
  // A load from elsewhere carries no collections.
  const auto* params = boost::any_cast<IpcOnlyParams>(&attachment);
  // The pointer form of any_cast gives null instead of throwing when the attachment is empty or of
  // another type. Such a load leaves here, before the run flag and the tick below are reached.
  if (params == nullptr || !params->collections) return;
  for (const std::shared_ptr<DeviceDataCollection>& collection : *params->collections) {
    if (!collection) continue;
    if (IDataDevInput* input = HelpersIData::poGetModInputDevice(root)) {
      // The two flags are tested in opposite senses: the input passes true for a colour type other
      // than 1, the camera only for image format 1.
      input->setInputCollection(new InputCollectionBase(collection, input->colorType() != 1));
      input->connectToDevice(input->oGetDeviceIdentifier(), true);
      input->setChunkData(chunks);
    }
    if (IDataDevCamera* camera = HelpersIData::poGetCameraDevice(root)) {
      camera->setInputCollection(new InputCollectionBase(collection, camera->s64ImageFormat == 1));
    }
  }
  // Reached for any collection list, even an empty one. The tick comes last so that it runs over
  // the tree with the final collection in place.
  globals().au8RunFlags[1].store(0);
  dsp.tick(root);
}

// Appends in the order of the tree walk. Input devices with an empty identifier are left out, and
// duplicates are kept.
void getDeviceIdentifiersFromTheExistingProject(IData* root, std::vector<std::string>& identifiers)
    REQUIRES(g_RunMutex) {
  if (root == nullptr) return;
  HelpersIData::IDataTreeIterator nodes(root);
  for (IData* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
    auto* input = dynamic_cast<IDataDevInput*>(node);
    if (input != nullptr && !input->oGetDeviceIdentifier().empty()) {
      identifiers.push_back(input->oGetDeviceIdentifier());
    }
  }
}

// The tree the record asks for, or null when none comes out whole (a partly
// read tree is destroyed). `status` is that of a tree taken: the reader's
// errors mark their content as another version's too, but a content that was
// not taken was made for no version the device runs.
IData* poBuildTree(const ProjectArmToDspData& record, MultiVectorAdapter& vectors,
                   const std::vector<std::string>& identifiers, int& status) {
  // Kind 0 needs no content, kind 1 reads vector 0, and another kind, such as the -1 set for an
  // unreadable record, gives null. Vector 0 must be selected here because the caller last selected
  // vector 1 to read the record.
  status = 0;
  if (record.kind == 0) return poNewProject(toStd(record.newProjectType), identifiers);
  if (record.kind != 1 || !vectors.selectVector(0)) return nullptr;
  bool clean = false;
  // Held apart from the result: content read with status 1 but with errors returns null and status
  // 0, so it cannot raise the compatibility bit.
  int read = 0;
  IData* root = loadIDataFromMemory(vectors, read, clean);
  if (clean) {
    status = read;
    return root;
  }
  if (IData::bValidate(root)) delete root;
  return nullptr;
}

// The message becomes an OK reply only on success. On failure its direction stays as it came, and
// the returned code alone tells the caller.
eTCP_RESULT setResultDependingOnIData(IData* root, Message* message, bool flag) {
  if (flag && root != nullptr) {
    if (message != nullptr) message->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    return E_TCP_OK;
  }
  debugPrintf("Failed to create/load IData tree!");
  return E_TCP_IDATA_EXECUTION;
}

// The output is cleared first, so a reused adapter holds nothing from before. Any writer error
// gives the same code; its text goes only to the debug output.
eTCP_RESULT saveIDataProjectToMemory(IData* root, ContainerAdapter& out) {
  out.clear();
  Transporter::ProjectSerializer writer;
  writer.setStopCheck(bProcessCloseRequested);
  writer.saveToMemory(out, root);
  for (const std::string& error : writer.getErrors()) {
    debugPrintf("Transporter::Project::saveToMemory error: (%s)", error.c_str());
  }
  return writer.getErrors().empty() ? E_TCP_OK : E_TCP_IDATA_OUT_OF_MEMORY;
}

// The root must not be null; eReply() ensures that before it calls the fill function. An unknown
// path returns before anything is written, so the output stays empty.
eTCP_RESULT saveIDataSubtreeToMemory(IData* root, const std::string& path, ContainerAdapter& out) {
  out.clear();
  IData* node = root->poGetIDataByPath(path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  Transporter::ProjectSerializer writer;
  writer.setStopCheck(bProcessCloseRequested);
  return writer.saveModuleToMemory(out, node) == 0 ? E_TCP_OK : E_TCP_WRONG_PARAMETER;
}

// The reply's two vectors: what `fill` serialises, then the record. Without a
// tree nothing is serialised.
template <typename Fill>
eTCP_RESULT eReply(IData* root, Message* message,
                   ProjectDspToArmData& record, MultiVectorAdapter& vectors, Fill fill) {
  const eTCP_RESULT result = root != nullptr ? fill(vectors) : E_TCP_IDATA_EXECUTION;
  if (root == nullptr) debugPrintf("Failed to create/load IData tree!");
  // The tree goes into vector 0 and the record into vector 1, the same places onProjectLoad()
  // reads them from. The record is written after a failure too, so the reply keeps its two-part
  // form.
  vectors.nextVector();
  vectors.clear();
  BinarySerializer::serialize(record, vectors);
  if (result == E_TCP_OK && message != nullptr) message->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  return result;
}

}  // namespace

std::string getFilenamePathInProject(IData* root) {
  return rootText(root, IDataModApplication::kFileNameName);
}

// The mask names all three bits, so a good load also clears what an earlier failed one left. With
// no fallback and status 1, the mask is 0x60008 and the value 0x40000; a fallback with status 0
// gives 0x20008.
void setDeviceStateAfterLoad(bool fallback, int compatibilityStatus) {
  const uint32_t failed = DEVICE_STATE_ERROR | DEVICE_STATE_PROJECT_LOAD_FAILED;
  uint32_t set = fallback ? failed : 0;
  if (compatibilityStatus == 1) set |= DEVICE_STATE_COMPATIBILITY;
  updateDeviceStateBits(failed | DEVICE_STATE_COMPATIBILITY, set);
}

// Two directions are in play: the message itself is single-ended, while the header it carries as
// text says E_DIR_REPLY_OK.
MessagePtr createProjectChangedMsg(const Message& request, const std::string& fileName,
                                   EnumThreadID destination) {
  // A new message starts at E_THREAD_SOURCE; the destination follows it.
  MessagePtr notice =
      Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, E_CMD_PROJECT_CHANGED, {destination});
  notice->setSourceOf(request);
  TavoHeader header;
  header.setDirection(E_DIR_REPLY_OK);
  header.setCommand(E_CMD_PROJECT_CHANGED);
  header.setAttribute("NAME", fileName);
  notice->setData(header.toString());
  return notice;
}

void Q_P_ProjectDspFunctions::onProjectChangeNotify(std::vector<MessagePtr>& notices,
                                                    const std::string& fileName,
                                                    const Message& request) {
  if (request.m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_INIT_DSP_SE) return;
  // The program has no serial endpoint: a notice for E_THREAD_UART would only be
  // logged as undeliverable at every load.
  for (EnumThreadID target : {E_THREAD_TCP, E_THREAD_TCP_MULTI}) {
    // Each target needs a message of its own, because a message has one route and one owner.
    // Notices already in the vector are kept.
    notices.push_back(createProjectChangedMsg(request, fileName, target));
  }
}

void Q_P_ProjectDspFunctions::vSendNotices(const std::shared_ptr<Channel>& channel,
                                           NoticeSlots* slots, std::vector<MessagePtr>& notices) {
  for (MessagePtr& notice : notices) {
    // The slots are tried first, and a notice they take is finished. The rest need the channel;
    // without one they are dropped with no log line.
    if (!notice || (slots != nullptr && slots->bPost(notice)) || !channel) continue;
    // Read before the send, because a refused send has already advanced the route and the log
    // would name the wrong thread.
    const EnumThreadID target = notice->nextDestination();
    if (!channel->trySendMessage(notice)) {
      debugPrintf("Warning: Project_Changed for %s dropped, its inbox is full",
                  Message::pcGetThreadName(target));
    }
  }
  // Refused notices are destroyed here too, so a later call does not retry them.
  notices.clear();
}

void Q_P_ProjectDspFunctions::onProjectLoad(const std::shared_ptr<Channel>& channel,
                                            const std::vector<uint8_t>& payload,
                                            const boost::any& attachment, eTCP_RESULT& result,
                                            Message& message, Results& results,
                                            const ChunkPairs& chunks,
                                            WebVisualization::VisualizationDSPImpl& dsp,
                                            std::vector<MessagePtr>& notices, Env& env) {
  VectorAdapter base(payload);  // a copy: the payload stays as it came
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectArmToDspData record(vectors);
  // An empty request asks for a new project (the record's defaults, kind 0); one
  // whose record cannot be read asks for no tree and ends as a failed load.
  const bool readable = vectors.selectVector(1) && BinarySerializer::deserialize(record, vectors);
  if (!readable && !payload.empty()) record.kind = -1;
  std::vector<std::string> identifiers = record.identifiers;
  // Only a request that names no devices inherits those of the running tree, so this has to happen
  // before that tree is deleted.
  if (identifiers.empty()) getDeviceIdentifiersFromTheExistingProject(g_oDataTree.root(), identifiers);
  // Pairs with deleteFreeDevices() at the end: the mark comes before the build and the clean-up
  // after any swap, on the refused path as well.
  if (IData::m_manager != nullptr) IData::m_manager->markFreeDevicesForKeeping();
  int status = 0;
  // Built beside the running tree: a refused content leaves that tree, its
  // outputs and the state bits as they were.
  IData* root = poBuildTree(record, vectors, identifiers, status);
  // Three outcomes follow. A new root replaces the tree; no root beside a running tree leaves that
  // tree in place; no root and no running tree leads to the default tree below.
  const bool keep = root == nullptr && g_oDataTree.root() != nullptr;
  if (!keep) {
    // A refused load does not get here, so the caller's results stay as they were. At the start a
    // null root does: the global tree then stays empty until the fallback fills it.
    results = record.results;
    deleteTheOldProject();
    IData::setTeachPlusPlayMode(record.teachPlus);
    setNewIDataComDeviceProxies(channel, record.teachPlus, env);
    g_oDataTree.exchange(std::unique_ptr<IData>(root));
  }
  // The tree is already installed at this point, so code reached from these steps finds it in
  // g_oDataTree.
  if (root != nullptr) {
    setFilenamePathInProject(root, record.fileName, &message);
    HelpersIData::notifyProjectLoad(root);
    Transporter::ProjectDeserializer::resetOutputs(root);
    setTeachPlusCollectionLoaders(root, attachment, chunks, dsp);
  }
  // Judged before the fallback is built, so the default tree put in below does not turn a failed
  // load into a success.
  result = setResultDependingOnIData(root, &message, root != nullptr);
  if (keep) {
    debugPrintf("The running project stays.");
  } else {
    // Only where no project ran (the start) is there nothing to keep.
    const bool fallback = root == nullptr;
    if (fallback) {
      // As no tree ran before, these identifiers can only be the request's own.
      root = poNewProject(std::nullopt, identifiers);
      g_oDataTree.exchange(std::unique_ptr<IData>(root));
    }
    setDeviceStateAfterLoad(fallback, status);
    // The name is read back from the tree and not from the record, because a project set keeps the
    // name in its content and may differ from the record's.
    onProjectChangeNotify(notices, getFilenamePathInProject(root), message);
    if (root != nullptr) dsp.nodesListsUpdateRequiered();
  }
  if (IData::m_manager != nullptr) IData::m_manager->deleteFreeDevices();
}

void Q_P_ProjectDspFunctions::onProjectSave(std::vector<uint8_t>& payload,
                                            const std::string& fileName, eTCP_RESULT& result,
                                            Message* message) {
  IData* root = g_oDataTree.root();
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  ProjectDspToArmData record(vectors);
  if (!fileName.empty()) {
    // Stored in the tree before it is serialised, so the saved content carries the new name. An
    // empty name leaves both the tree's name and the record's field alone.
    setFilenamePathInProject(root, fileName, nullptr);
    record.fileName = fileName;
  }
  // Without a tree these fields keep their defaults; eReply() still writes the record and reports
  // E_TCP_IDATA_EXECUTION.
  if (root != nullptr) {
    record.user = rootText(root, IDataModApplication::kUserName);
    record.version = rootText(root, IDataModApplication::kVersionName);
    // The recording device: a project opened for recording keeps its records under its name.
    ImagePclType::Values kind = ImagePclType::NO_DEVICE;
    getMainData(root, record.deviceName, record.sample, kind);
    record.sampleType = kind;
  }
  result = eReply(root, message, record, vectors,
                  [&](ContainerAdapter& out) { return saveIDataProjectToMemory(root, out); });
}

// Unlike a save, this returns the caller's results map and leaves the record's name, user, version
// and sample fields at their defaults.
void Q_P_ProjectDspFunctions::onProjectGet(std::vector<uint8_t>& payload, eTCP_RESULT& result,
                                           Message& message, const Results& results) {
  IData* root = g_oDataTree.root();
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  ProjectDspToArmData record(vectors);
  record.results = results;
  result = eReply(root, &message, record, vectors,
                  [&](ContainerAdapter& out) { return saveIDataProjectToMemory(root, out); });
}

// Replies in the form of onProjectGet(), with just the node at the path in vector 0. For an
// unknown path that vector is empty, the result is E_TCP_IDATA_INVALID_PATH and the message is not
// marked OK, yet the record with the results is still written.
void Q_P_ProjectDspFunctions::onProjectGetSubtree(const std::string& path,
                                                  std::vector<uint8_t>& payload, eTCP_RESULT& result,
                                                  Message& message, const Results& results) {
  IData* root = g_oDataTree.root();
  VectorAdapter base(payload);
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
  ProjectDspToArmData record(vectors);
  record.results = results;
  result = eReply(root, &message, record, vectors, [&](ContainerAdapter& out) {
    return saveIDataSubtreeToMemory(root, path, out);
  });
}
