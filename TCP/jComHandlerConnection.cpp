#include "TCP/jComHandlerConnection.h"

#include "MessageQueue/Channels/Channel.h"
#include "TCP/jIODeviceTCP.h"
#include "utils/Debug.h"
#include "web/NetworkState.h"

namespace {

const char* benchmarkName(EnumMsgCmd command) {
  switch (command) {
    case E_CMD_PROJECT_GET:
      return "PROJECT_GET";
    case E_CMD_PROJECT_GET_SUBTREE:
      return "PROJECT_GET_SUBTREE";
    default:
      return nullptr;
  }
}

}  // namespace

jComHandlerConnection::jComHandlerConnection(std::shared_ptr<Channel> channel, EnumThreadID id,
                                             jIODeviceTCP& device, const ConnectionDetails& details)
    : jComHandlerBase(id), m_poChannel(std::move(channel)), m_oDevice(device) {
  m_s32Socket = details.fd;
  m_oPeerIp = details.ip;
  m_u16PeerPort = details.port;
  vSetState(E_STATE_IDLE);
  debugPrintf("\njComHandlerConnection connected (%d)(%s)(%d)", m_s32Socket, m_oPeerIp.c_str(),
              m_u16PeerPort);
}

jComHandlerConnection::~jComHandlerConnection() {
  debugPrintf("jComHandlerConnection disconnected (%d)(%s)(%d)", m_s32Socket, m_oPeerIp.c_str(),
              m_u16PeerPort);
  if (m_s32Socket != -1) m_oDevice.eCloseConnection(m_s32Socket);
  m_poChannel.reset();
}

bool jComHandlerConnection::isDone() const {
  return m_u32State == E_STATE_ERROR && tcpResultGroup(m_eResultCode) != 0x2000;
}

bool jComHandlerConnection::outputMessageMatchesConnection(const MessagePtr& message) const {
  return message && message->getSourceIpStr() == m_oPeerIp && message->getSourcePort() == m_u16PeerPort;
}

void jComHandlerConnection::sendMessage(MessagePtr& message) {
  if (!message) return;
  if (isDone()) return;  // left to the server, which logs it as not deliverable
  if (!m_poOutputMessage && m_oQueuedOutput.empty()) {
    m_poOutputMessage = std::move(message);
    return;
  }
  if (m_oQueuedOutput.size() >= kMaxQueuedOutput) {
    debugPrintf("[%s]: TCP output queue full for (%s:%d), message dropped", m_oName.c_str(),
                m_oPeerIp.c_str(), m_u16PeerPort);
    message.reset();
    return;
  }
  m_oQueuedOutput.push_back(std::move(message));
}

void jComHandlerConnection::vTakeQueuedOutput() {
  if (m_poOutputMessage || m_oQueuedOutput.empty()) return;
  m_poOutputMessage = std::move(m_oQueuedOutput.front());
  m_oQueuedOutput.pop_front();
}

jComHandlerConnection::ReadOutcome jComHandlerConnection::eReadIntoRequest() {
  const int32_t n = m_oDevice.s32Read(m_s32Socket, m_poReceiveMessage->data());
  m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
  if (n > 0) {
    m_u32ReceivedCount += static_cast<uint32_t>(n);
    return ReadOutcome::Bytes;
  }
  if (n == 0) return ReadOutcome::Closed;
  return n == -E_TCP_WOULD_BLOCK ? ReadOutcome::Nothing : ReadOutcome::Failed;
}

void jComHandlerConnection::vPeerClosed() {
  m_u32ReceivedCount = 0;
  m_eResultCode = E_TCP_OK;
  m_oDevice.eCloseConnection(m_s32Socket);
  g_eNetworkState[0] = 1;
  debugPrintf("\n[%s]: TCP client disconnected", m_oName.c_str());
  vSetState(E_STATE_ERROR);  // the result code (0 since the last request) ends the connection
}

void jComHandlerConnection::eStateMachine() {
  switch (m_u32State) {
    case E_STATE_IDLE:
      vTakeQueuedOutput();
      if (m_poOutputMessage) {
        vSetState(E_STATE_OUTPUT);
        break;
      }
      if (!m_oPendingBytes.empty()) {
        // Requests that came in one read with the last are framed once its reply is
        // out, so a client that sends several at once gets each answered in turn.
        if (m_s32BusyCounter > 0) break;
        m_poReceiveMessage->data().swap(m_oPendingBytes);
        m_oPendingBytes.clear();
        m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
        m_u32ReceivedCount = static_cast<uint32_t>(m_poReceiveMessage->getDataSize());
        vSetState(E_STATE_HEADER);
        break;
      }
      switch (eReadIntoRequest()) {
        case ReadOutcome::Bytes:
          vSetState(E_STATE_HEADER);
          break;
        case ReadOutcome::Closed:
          vPeerClosed();
          break;
        case ReadOutcome::Nothing:
          break;
        case ReadOutcome::Failed:
          vSetError(E_TCP_READ);
          break;
      }
      break;

    case E_STATE_HEADER:
      if (m_u32ReceivedCount != 0) {
        tavoHeaderStateMachine();
        if (m_u32State == E_STATE_PAYLOAD) vResetTimestamp();
      }
      break;

    case E_STATE_PAYLOAD:
      switch (eReadIntoRequest()) {
        case ReadOutcome::Bytes:
          vResetTimestamp();
          break;
        case ReadOutcome::Closed:
          vPeerClosed();
          return;
        case ReadOutcome::Nothing:
          if (bElapsedMoreThan(kRequestTimeoutSeconds)) {
            debugPrintf("[%s]: TCP request timeout", m_oName.c_str());
            vSetError(E_TCP_HEADER_TIMEOUT);
            return;
          }
          break;
        case ReadOutcome::Failed:
          vSetError(E_TCP_READ);
          return;
      }
      if (!bHeaderComplete()) {
        vSetState(E_STATE_HEADER);
      } else if (m_u32ReceivedCount >= u64RequestSize()) {
        vSplitSurplus(m_oPendingBytes);
        vSetState(E_STATE_COMPLETE);
      }
      break;

    case E_STATE_COMPLETE:
      vHandOn();
      break;

    case E_STATE_OUTPUT:
      if (m_poOutputMessage) vSetState(E_STATE_WRITE);
      break;

    case E_STATE_WRITE:
      vWrite();
      break;

    case E_STATE_RESET:
      vResetData();
      // Each request starts clean: an earlier header error must not keep a later
      // peer close from ending the connection.
      m_eResultCode = E_TCP_OK;
      vSetState(E_STATE_IDLE);
      break;

    case E_STATE_ERROR:
      if (tcpResultGroup(m_eResultCode) == 0x2000) vErrorHandlerHeader(m_eResultCode);
      break;

    default:
      break;
  }
}

void jComHandlerConnection::vHandOn() {
  vSplitSurplus(m_oPendingBytes);
  const int protocol = m_oHeader.getProtocol();
  if (protocol != TavoHeader::kProtocolText && protocol != TavoHeader::kProtocolBinaryTrigger) {
    vSetError(E_TCP_HEADER_PROTOCOL_TYPE);
    return;
  }
  m_poReceiveMessage->configure(m_oHeader);
  m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
  m_poReceiveMessage->sendNextToAndGetReply(E_THREAD_COMMAND);
  if (protocol == TavoHeader::kProtocolText && benchmarkName(m_poReceiveMessage->m_stThreadMsg.eMsgCmd))
    m_tBenchmarkStart = std::chrono::steady_clock::now();
  if (checkBusyAndRedirectTAVO(m_poReceiveMessage)) {
    // The busy reply never leaves this thread: routed through our own channel it
    // could fill it while we are the only one to drain it.
    sendMessage(m_poReceiveMessage);
  } else {
    m_poChannel->sendMessage(m_poReceiveMessage);
    if (m_poReceiveMessage) {
      // Refused by a closed channel: no reply will come to count against.
      --m_s32BusyCounter;
      m_poReceiveMessage.reset();
    }
  }
  vSetState(E_STATE_RESET);
}

bool jComHandlerConnection::bWriteAll(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const int32_t n = m_oDevice.s32Write(m_s32Socket, bytes);
  if (n >= 0) return true;
  debugPrintf("[%s]: TCP write to (%s:%d) failed (0x%x), closing the connection", m_oName.c_str(),
              m_oPeerIp.c_str(), m_u16PeerPort, static_cast<unsigned>(-n));
  return false;
}

void jComHandlerConnection::vWrite() {
  bool written = true;
  if (m_poOutputMessage) {
    Message& out = *m_poOutputMessage;
    const std::vector<uint8_t>& logged = out.m_oHeaderData.empty() ? out.m_oData : out.m_oHeaderData;
    vPrintTxHeaderInfo(logged.data(), logged.size(), m_oPeerIp, m_u16PeerPort);
    const EnumMsgCmd command = out.m_stThreadMsg.eMsgCmd;
    showBenchmarkMetricsBeforeSend(command);
    written = bWriteAll(out.m_oHeaderData) && bWriteAll(out.m_oData);
    showBenchmarkMetricsAfterSend(command);
    decrementBusyCounter(out);
    m_poOutputMessage.reset();
  }
  // An error reply is written even when a reply or notice went first.
  if (written && !m_oErrorReply.empty()) {
    vPrintTxHeaderInfo(m_oErrorReply.data(), m_oErrorReply.size(), m_oPeerIp, m_u16PeerPort);
    written = bWriteAll(m_oErrorReply);
    m_oErrorReply.clear();
  }
  if (!written) {
    // Half a reply would corrupt everything after it: the connection ends.
    m_oDevice.eCloseConnection(m_s32Socket);
    g_eNetworkState[0] = 1;
    vSetError(E_TCP_WRITE);
    return;
  }
  vSetState(E_STATE_RESET);
}

void jComHandlerConnection::showBenchmarkMetricsBeforeSend(EnumMsgCmd command) const {
  const char* name = benchmarkName(command);
  if (!name) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - m_tBenchmarkStart)
                      .count();
  debugPrintf("--- ENDPOINT for: %s (before socket write) elapsed(ms): %d", name, static_cast<int>(ms));
}

void jComHandlerConnection::showBenchmarkMetricsAfterSend(EnumMsgCmd command) const {
  const char* name = benchmarkName(command);
  if (!name) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - m_tBenchmarkStart)
                      .count();
  debugPrintf("--- ENDPOINT for: %s (INCL socket write) elapsed(ms): %d", name, static_cast<int>(ms));
}
