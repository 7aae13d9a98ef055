#include "visualization/VisualizationDSPImpl.h"

#include <algorithm>
#include <cstring>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Message.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataModApplication.h"
#include "utils/Debug.h"
#include "visualization/FbbBytes.h"
#include "visualization/FbbSerializer.h"
#include "visualization/Timer.h"

Benchmark bench;

namespace WebVisualization {

RecursiveMutex visualization_mtx;
RecursiveMutex armSync_mtx;

namespace {
constexpr uint32_t kListsThrottleMs = 1000;
// The look again while the tree has not run takes at most this share of the
// time: a large tree's walk comes less often than once a second.
constexpr uint32_t kListsRecheckShare = 200;
// How long the lists may wait for the requests that want the tree first, and
// how long after a reply a client's next request is waited for.
constexpr uint32_t kListsPutOffMs = 250;
constexpr int64_t kNextRequestMs = 20;
}  // namespace

VisualizationDSPImpl::VisualizationDSPImpl(std::shared_ptr<Channel> channel, const MsClock& clock)
    : m_channel(std::move(channel)), m_clock(clock), m_listsLookedMs(clock.nowMs()) {}

void VisualizationDSPImpl::nodesListsUpdateRequiered() {
  RecursiveMutexLock lock(visualization_mtx);
  m_updateNodesLists = true;
}

bool VisualizationDSPImpl::dataWasRequested() const {
  RecursiveMutexLock lock(visualization_mtx);
  return m_dataWasRequested;
}
void VisualizationDSPImpl::setDataWasRequested(bool on) {
  RecursiveMutexLock lock(visualization_mtx);
  m_dataWasRequested = on;
}
bool VisualizationDSPImpl::ignoreRunCounter() const {
  RecursiveMutexLock lock(visualization_mtx);
  return m_ignoreRunCounter;
}
void VisualizationDSPImpl::setIgnoreRunCounter(bool on) {
  RecursiveMutexLock lock(visualization_mtx);
  m_ignoreRunCounter = on;
}
bool VisualizationDSPImpl::updateNodesLists() const {
  RecursiveMutexLock lock(visualization_mtx);
  return m_updateNodesLists;
}
bool VisualizationDSPImpl::synchronizingWithArm() const {
  RecursiveMutexLock lock(armSync_mtx);
  return m_synchronizingWithArm;
}
void VisualizationDSPImpl::setSynchronizingWithArm(bool on) {
  RecursiveMutexLock lock(armSync_mtx);
  m_synchronizingWithArm = on;
}
std::set<std::string> VisualizationDSPImpl::subscriptions() const {
  RecursiveMutexLock lock(visualization_mtx);
  return m_subscriptions;
}
void VisualizationDSPImpl::setSubscriptions(const std::set<std::string>& subscriptions) {
  RecursiveMutexLock lock(visualization_mtx);
  m_subscriptions = subscriptions;
}

void VisualizationDSPImpl::getTreeInfo(IData& node, uint64_t* runCounter,
                                       std::string* projectName) const {
  // Another root (or a tree without a name node) reads as 0 and "".
  const auto* application = dynamic_cast<const IDataModApplication*>(node.poGetRoot());
  if (runCounter != nullptr) *runCounter = application != nullptr ? application->u64GetRunWord() : 0;
  if (projectName == nullptr) return;
  projectName->clear();
  if (application == nullptr) return;
  IDataBasicString* name = application->poGetStringNode(IDataModApplication::kProjectNameName);
  if (name == nullptr) return;
  if (const auto* source = dynamic_cast<const IDataBasicString*>(name->oGetDynamic(true))) {
    *projectName = source->value();
  }
}

bool VisualizationDSPImpl::shouldSaveData(IData& root) {
  uint64_t runCounter = 0;
  getTreeInfo(root, &runCounter, nullptr);
  return dataWasRequested() && (runCounter != m_lastRunCounter || ignoreRunCounter());
}

void VisualizationDSPImpl::tick(IData* root) {
  if (root == nullptr) return;
  m_u64Ticks.fetch_add(1);
  if (synchronizingWithArm()) return;
  uint64_t runCounter = 0;
  std::string projectName;
  getTreeInfo(*root, &runCounter, &projectName);
  // While the tree has not run, its lists are looked at again about once a
  // second; they are sent again only when their members changed.
  if (runCounter == 0 && m_clock.nowMs() - m_listsLookedMs > m_listsRecheckMs) {
    m_listsRecheck = true;
  }
  refreshNodesLists(*root);
  // A request may come while this one is served (the message agent does not wait
  // for the tree): it must outlive the end of this one.
  const uint64_t served = requests();
  if (!shouldSaveData(*root)) return;
  m_lastRunCounter = runCounter;
  Timer timer;
  timer.vProcessTimeStart();
  if (!subscriptions().empty()) {
    flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
    const auto entries = readIDataNodes(subscriptions(), *root, fbb);
    auto entriesOffset = fbb.CreateVector(entries);
    auto projectOffset = fbb.CreateString(projectName);
    Fbs::TreeDataBuilder data(fbb);
    data.add_entries(entriesOffset);
    data.add_project_file(projectOffset);
    data.add_package_id(m_packageCounter++);
    timer.vProcessTimeStop();
    data.add_serialization_time(timer.getProcessTime(Timer::kUnitMicroseconds));
    fbb.Finish(data.Finish());
    sendToARM(E_CMD_VISUALIZATION_NODE_DATA, fbb.GetBufferPointer(), fbb.GetSize());
  }
  finishRequest(served);
}

uint64_t VisualizationDSPImpl::requests() const {
  RecursiveMutexLock lock(visualization_mtx);
  return m_requests;
}

void VisualizationDSPImpl::finishRequest(uint64_t served) {
  RecursiveMutexLock lock(visualization_mtx);
  if (m_requests != served) return;
  m_dataWasRequested = false;
  m_ignoreRunCounter = false;
}

void VisualizationDSPImpl::refreshNodesLists(IData& root) {
  // A forced request comes after the browser's page was reset: they go again.
  // Otherwise (a command changed the tree, or the throttle asks) they go only
  // when they would differ from those sent: a value set costs one walk without
  // path text, not the lists.
  // A forced request put off stays forced: the tick clears the request's flag.
  const bool forced = ignoreRunCounter() || m_listsForced;
  if (!forced && !updateNodesLists() && !m_listsRecheck) return;
  if (bPutOffLists()) {
    m_listsForced = forced;
    return;
  }
  m_listsRecheck = false;
  const uint64_t walkStartMs = m_clock.nowMs();
  ListedNodes listed = listNodes(root);
  const uint64_t walkMs = m_clock.nowMs() - walkStartMs;
  m_listsRecheckMs = std::max<uint64_t>(kListsThrottleMs, kListsRecheckShare * walkMs);
  if (forced || !listed.sameLists(m_listed)) {
    // A request that came during the walk goes first too; the walk is made again.
    if (bPutOffLists()) {
      m_listsForced = forced;
      m_listsRecheck = true;
      return;
    }
    m_listed = std::move(listed);
    // Room for a whole list at once: grown from a small buffer, the lists of a
    // deep chain (megabytes) were copied a dozen times, into fresh pages each.
    const size_t budget = listBudget(m_listed);
    flatbuffers::FlatBufferBuilder resultsFbb(budget + budget / 8);
    flatbuffers::FlatBufferBuilder overlaysFbb(budget + budget / 8);
    const size_t leftOut = buildListBuffers(root, m_listed, budget, resultsFbb, overlaysFbb);
    debugPrintf("Visualization: node lists built: %zu results, %zu overlays, %zu left out for their size",
                m_listed.results.size(), m_listed.overlays.size(), leftOut);
    // Lists the channel dropped go again at the next look.
    if (!sendListBuffers(resultsFbb, overlaysFbb)) m_listed = ListedNodes();
    m_u64ListBuilds.fetch_add(1);
  }
  m_listsPutOff = false;
  m_listsForced = false;
  {
    RecursiveMutexLock lock(visualization_mtx);
    m_updateNodesLists = false;
  }
  m_listsLookedMs = m_clock.nowMs();
}

// The lists of a deep chain hold the tree for tens of milliseconds: a request
// waiting for it, or one that may follow a reply just sent, is served first; the
// lists come at a later tick, when requests pause.
VisualizationDSPImpl::Serving::Serving(VisualizationDSPImpl& dsp) : m_dsp(dsp) {
  m_dsp.m_bServing.store(true);
}
VisualizationDSPImpl::Serving::~Serving() {
  m_dsp.m_i64ServedMs.store(static_cast<int64_t>(m_dsp.m_clock.nowMs()));
  m_dsp.m_bServing.store(false);
}

bool VisualizationDSPImpl::bPutOffLists() {
  // The message agent's own ticks (a command's run, a load) run inside its Serving,
  // so they always find the lists wanted and put them off, except once the lists
  // have waited the bound: then such a tick builds them too.
  const bool wanted = g_RunMutex.bWanted() || m_bServing.load() ||
                      static_cast<int64_t>(m_clock.nowMs()) - m_i64ServedMs.load() < kNextRequestMs;
  if (!wanted) return false;
  if (!m_listsPutOff) {
    m_listsPutOff = true;
    m_listsDueMs = m_clock.nowMs();
  }
  return m_clock.nowMs() - m_listsDueMs < kListsPutOffMs;
}

void VisualizationDSPImpl::sendNodesListsToArm(const std::vector<LocalListEntry>& results,
                                               const std::vector<LocalListEntry>& overlays) {
  flatbuffers::FlatBufferBuilder resultsFbb(kBuilderSize);
  generateListData<Fbs::ResultNodesBuilder, Fbs::ResultNodes>(resultsFbb, results);
  flatbuffers::FlatBufferBuilder overlaysFbb(kBuilderSize);
  generateListData<Fbs::OverlayNodesBuilder, Fbs::OverlayNodes>(overlaysFbb, overlays);
  sendListBuffers(resultsFbb, overlaysFbb);
}

bool VisualizationDSPImpl::sendListBuffers(flatbuffers::FlatBufferBuilder& results,
                                           flatbuffers::FlatBufferBuilder& overlays) {
  flatbuffers::FlatBufferBuilder fbb(results.GetSize() + overlays.GetSize() + kBuilderSize);
  auto r = fbb.CreateVector(results.GetBufferPointer(), results.GetSize());
  auto o = fbb.CreateVector(overlays.GetBufferPointer(), overlays.GetSize());
  // Copied into the payload: the inner buffers go before the send.
  results.Reset();
  overlays.Reset();
  Fbs::NodesListsBuilder lists(fbb);
  lists.add_result_nodes(r);
  lists.add_overlay_nodes(o);
  fbb.Finish(lists.Finish());
  return sendToARM(E_CMD_VISUALIZATION_OUTPUT_DATA, fbb.GetBufferPointer(), fbb.GetSize());
}

bool VisualizationDSPImpl::sendToARM(unsigned command, const unsigned char* bytes,
                                     unsigned length) {
  MessagePtr message =
      Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, static_cast<EnumMsgCmd>(command));
  if (bytes != nullptr && length != 0) message->setData(bytes, length);
  message->sendNextToAndGetReply(E_THREAD_COMMAND);
  // Sent without waiting: the tick holds the tree, and the command thread may be
  // waiting for the evaluation side. The browser asks again for what is dropped.
  if (m_channel == nullptr || !m_channel->trySendMessage(message)) {
    m_u64Dropped.fetch_add(1);
    return false;
  }
  return true;
}

void VisualizationDSPImpl::receiveFromARM(Message& message, uint16_t command) {
  setSynchronizingWithArm(true);
  const std::vector<uint8_t>& payload = message.data();
  if (command == E_CMD_VISUALIZATION_GET_TREE_DATA) {
    if (const auto* request = verifiedRoot<Fbs::TreeDataRequest>(payload)) {
      std::set<std::string> paths;
      if (const auto* list = request->subscriptions()) {
        for (const flatbuffers::String* s : *list) {
          if (s != nullptr) paths.insert(std::string(s->c_str(), strnlen(s->c_str(), s->size())));
        }
      }
      RecursiveMutexLock lock(visualization_mtx);
      m_subscriptions = std::move(paths);
      m_dataWasRequested = true;
      if (request->force()) m_ignoreRunCounter = true;
      ++m_requests;
    } else {
      debugPrintf("Warning: Visualization: malformed tree-data request dropped");
    }
  } else if (command == E_CMD_VISUALIZATION_GET_DEBUG_INFO) {
    if (verifiedRoot<Fbs::DebugInfoRequest>(payload) != nullptr) {
      flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
      auto text = fbb.CreateString(bench.getResults());
      fbb.Finish(Fbs::CreateDebugInfo(fbb, text));
      sendToARM(E_CMD_VISUALIZATION_DEBUG_INFO, fbb.GetBufferPointer(), fbb.GetSize());
    }
  }
  // The request is consumed here, never bounced back.
  message.m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  setSynchronizingWithArm(false);
}

std::vector<flatbuffers::Offset<Fbs::TreeDataEntry>> readIDataNodes(
    const std::set<std::string>& paths, IData& root, flatbuffers::FlatBufferBuilder& fbb) {
  RecursiveMutexLock lock(visualization_mtx);
  std::vector<flatbuffers::Offset<Fbs::TreeDataEntry>> entries;
  entries.reserve(paths.size());
  for (const std::string& path : paths) {
    auto entry = FbbSerializer::serializeIDataNode(path, root, fbb);
    if (!entry.IsNull()) entries.push_back(entry);
  }
  return entries;
}

}  // namespace WebVisualization
