/*
 * Runs the request cycle with the evaluation side. While the page is enabled, tick() asks for tree
 * data with the page's subscriptions; sendToDSP() marks the request as pending and puts it on the
 * command channel. receiveFromDSP() checks each answer, stores it in the page and clears the mark,
 * which lets a later tick ask again. Only tree data takes part in this handshake: node lists and
 * debug information leave the mark as it is.
 */
#include "visualization/VisualizationARMImpl.h"

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Message.h"
#include "utils/Debug.h"
#include "visualization/FbbBytes.h"
#include "visualization/Timer.h"
#include "visualization_generated.h"

namespace WebVisualization {

namespace {

constexpr int kRequestWhenNoneOutstanding = 1;

}  // namespace

// Built during static initialisation; only the constructor below touches it.
Benchmark testBench;

VisualizationARMImpl::VisualizationARMImpl(std::shared_ptr<Channel> commandChannel,
                                           const FileSystem& files,
                                           std::shared_ptr<const MsClock> clock)
    : VisualizationARMImpl(std::move(commandChannel), CommandRequests(), files, std::move(clock)) {}

VisualizationARMImpl::VisualizationARMImpl(std::shared_ptr<Channel> commandChannel,
                                           CommandRequests requests, const FileSystem& files,
                                           std::shared_ptr<const MsClock> clock)
    : m_poCommandChannel(std::move(commandChannel)),
      m_oRequests(std::move(requests)),
      m_oFiles(files),
      m_oPage(std::move(clock)) {
  testBench.init(1);
  testBench.setLabel(0, "DATA_RECV_TMR");
  testBench.assertAllStopped();
}

void VisualizationARMImpl::tick() {
  // Without a polling browser nothing is sent and the data time stamp keeps its old value.
  if (!m_oPage.isEnabled()) return;
  switch (adaptRequestsToTrafficLoad()) {
    case 0:
      break;
    case 2:
      requestDataFromDSP(false);
      break;
    default:
      if (!m_bRequestPending.load()) requestDataFromDSP(false);
      break;
  }
  // Stamped even when a pending request kept this tick from sending. The value is page-clock
  // milliseconds, which start again from 0 after 2^32.
  m_oPage.setLastDataTimeStamp(m_oPage.timer().getMs());
}

// The answer is constant, so tick() takes its default branch and sends only while the pending flag
// is clear.
int VisualizationARMImpl::adaptRequestsToTrafficLoad() const { return kRequestWhenNoneOutstanding; }

void VisualizationARMImpl::requestDataFromDSP(bool force) {
  // A copy, so the browser may change its subscriptions while the request is being built.
  const std::vector<std::string> subscriptions = m_oPage.subscriptions();
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  // The strings must be complete before the request builder opens its table, because FlatBuffers
  // does not allow nested building.
  auto list = fbb.CreateVectorOfStrings(subscriptions);
  Fbs::TreeDataRequestBuilder request(fbb);
  request.add_subscriptions(list);
  if (force) request.add_force(true);
  fbb.Finish(request.Finish());
  sendToDSP(fbb, E_CMD_VISUALIZATION_GET_TREE_DATA);
}

void VisualizationARMImpl::requestDebugDataFromDSP() {
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  fbb.Finish(Fbs::CreateDebugInfoRequest(fbb));
  sendToDSP(fbb, E_CMD_VISUALIZATION_GET_DEBUG_INFO);
}

void VisualizationARMImpl::sendToDSP(flatbuffers::FlatBufferBuilder& builder, uint16_t command) {
  // Leaves before the pending flag is set: without a channel no answer can come to clear it.
  if (!m_poCommandChannel) return;
  MessagePtr message =
      Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY, static_cast<EnumMsgCmd>(command));
  message->setData(builder.GetBufferPointer(), builder.GetSize());
  message->sendNextToAndGetReply(E_THREAD_DSP_CORE);
  // Before the send: the answer that clears it may come at once.
  if (command == E_CMD_VISUALIZATION_GET_TREE_DATA) m_bRequestPending = true;
  m_poCommandChannel->sendMessage(message);
}

void VisualizationARMImpl::receiveFromDSP(const Message& message, unsigned short command) {
  const std::vector<uint8_t>& payload = message.data();
  switch (command) {
    case E_CMD_VISUALIZATION_NODE_DATA:
      if (const auto* data = verifiedRoot<Fbs::TreeData>(payload)) {
        m_oPage.setCurrentPackageID(data->package_id());
        // An answer without a project name empties the page's name rather than keeping the
        // previous one.
        m_oPage.setProjectFile(data->project_file() ? data->project_file()->str() : std::string());
        m_oPage.treeDataChannel().write(payload);
      } else {
        debugPrintf("Warning: Visualization: malformed tree data dropped (%u bytes)",
                    static_cast<unsigned>(payload.size()));
      }
      // An answer came, well-formed or not: the periodic requests go on.
      m_bRequestPending = false;
      break;
    case E_CMD_VISUALIZATION_OUTPUT_DATA:
      if (const auto* lists = verifiedRoot<Fbs::NodesLists>(payload)) {
        // Copied whole: the vectors' iterators read a deep chain's megabytes a byte at a time.
        const auto bytes = [](const flatbuffers::Vector<uint8_t>& v) {
          return std::vector<uint8_t>(v.data(), v.data() + v.size());
        };
        const auto* results = lists->result_nodes();
        // The size is that of the nested serialised buffer in bytes, not a count of nodes. A
        // zero-length one is skipped and the channel keeps its last content; with 5000 result
        // bytes and 0 overlay bytes, only the results are replaced.
        if (results && results->size() > 0) m_oPage.outputNodesDataChannel().write(bytes(*results));
        const auto* overlays = lists->overlay_nodes();
        if (overlays && overlays->size() > 0) m_oPage.overlayNodesDataChannel().write(bytes(*overlays));
      } else {
        debugPrintf("Warning: Visualization: malformed node lists dropped (%u bytes)",
                    static_cast<unsigned>(payload.size()));
      }
      break;
    // Accepted without a warning; their sole effect here is the time stamp below.
    case E_CMD_VISUALIZATION_DEBUG_INFO:
    case E_CMD_VISUALIZATION_DSP_STARTED:
      break;
    default:
      debugPrintf("Warning: Visualization: unexpected command (0x%04X) from the evaluation side",
                  static_cast<unsigned>(command));
      break;
  }
  // Each case breaks instead of returning, so malformed and unexpected messages are stamped too; a
  // new stamp does not prove that data was stored.
  m_oPage.setLastDataTimeStamp(m_oPage.timer().getMs());
}

}  // namespace WebVisualization
