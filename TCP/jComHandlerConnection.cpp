#include "TCP/jComHandlerConnection.h"

#include <poll.h>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/TavoReply.h"
#include "TCP/jIODeviceTCP.h"
#include "utils/Debug.h"
#include "TCP/NetworkState.h"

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

// A request time-out fires once this much silence has passed (bElapsedMoreThan).
constexpr std::chrono::seconds kSilenceFires{jComHandlerBase::kRequestTimeoutSeconds + 1};

}  // namespace

jComHandlerConnection::jComHandlerConnection(std::shared_ptr<Channel> channel, EnumThreadID id,
                                             jIODeviceTCP& device, const ConnectionDetails& details,
                                             uint32_t serial, OpenRequests& open, Env& env)
    : jComHandlerBase(id, env),
      m_poChannel(std::move(channel)),
      m_oDevice(device),
      m_u32Serial(serial),
      m_oOpen(open) {
  m_s32Socket = details.fd();
  m_oPeerIp = details.ip;
  m_u16PeerPort = details.port;
  m_bDeferRxLine = true;
  vSetState(E_STATE_IDLE);
  debugPrintf("\njComHandlerConnection connected (%d)(%s)(%d)", m_s32Socket, m_oPeerIp.c_str(),
              m_u16PeerPort);
}

jComHandlerConnection::~jComHandlerConnection() {
  debugPrintf("jComHandlerConnection disconnected (%d)(%s)(%d)", m_s32Socket, m_oPeerIp.c_str(),
              m_u16PeerPort);
  vEndRequest();
  m_poChannel.reset();
}

void jComHandlerConnection::vSetLimits(RequestBounds::Budget* budget, bool writeAccess) {
  m_poBudget = budget;
  m_bWriteAccess = writeAccess;
}

bool jComHandlerConnection::isDone() const {
  return m_bUnsentTooMuch || (m_u32State == E_STATE_ERROR && tcpResultGroup(m_eResultCode) != 0x2000);
}

bool jComHandlerConnection::outputMessageMatchesConnection(const MessagePtr& message) const {
  return message && message->m_stThreadMsg.u32Connection == m_u32Serial;
}

void jComHandlerConnection::sendMessage(MessagePtr& message) {
  if (!message) return;
  vQueue(message, message->m_stThreadMsg.eDir == E_DIR_SINGLE_ENDED);
}

void jComHandlerConnection::vQueue(MessagePtr& message, bool counted) {
  if (isDone()) return;  // left to the server, which logs it as not deliverable
  if (!m_poOutputMessage && m_oQueuedOutput.empty()) {
    m_poOutputMessage = std::move(message);
    return;
  }
  const std::size_t bytes = counted ? message->m_oHeaderData.size() + message->m_oData.size() : 0;
  if (m_uUnsentBytes + bytes > kMaxUnsentOutputBytes) {
    debugPrintf("[%s]: TCP client (%s:%d) does not read: %zu bytes of output unsent, above its bound of %zu; "
                "closing the connection",
                m_oName.c_str(), m_oPeerIp.c_str(), m_u16PeerPort, m_uUnsentBytes + bytes,
                kMaxUnsentOutputBytes);
    message.reset();
    g_eNetworkState[0] = 1;
    m_bUnsentTooMuch = true;
    vSetError(E_TCP_WRITE);
    return;
  }
  m_uUnsentBytes += bytes;
  m_oQueuedOutput.push_back({std::move(message), bytes});
}

void jComHandlerConnection::vTakeOutput() {
  if (m_poOutputMessage || m_oQueuedOutput.empty()) return;
  m_poOutputMessage = std::move(m_oQueuedOutput.front().message);
  m_uUnsentBytes -= m_oQueuedOutput.front().countedBytes;
  m_oQueuedOutput.pop_front();
}

bool jComHandlerConnection::bHasOpenRequest() const {
  return m_s32BusyCounter > 0 || m_poOutputMessage || !m_oQueuedOutput.empty() ||
         !m_oPendingBytes.empty();
}

bool jComHandlerConnection::bHasStepPending() const {
  switch (m_u32State) {
    case E_STATE_IDLE:
      if (m_poOutputMessage || !m_oQueuedOutput.empty()) return true;
      if (!m_oPendingBytes.empty()) return m_s32BusyCounter == 0;
      return m_bPeerClosed && m_s32BusyCounter == 0;  // then it ends
    case E_STATE_PAYLOAD:
      return false;
    case E_STATE_WRITE:
      return !m_bWriteBlocked;
    case E_STATE_ERROR:
      return !isDone();
    default:
      return true;
  }
}

short jComHandlerConnection::u16WaitEvents() const {
  if (m_s32Socket == -1) return 0;
  switch (m_u32State) {
    case E_STATE_IDLE:
      // A client that sent its end of stream is always readable: it is not watched.
      return m_oPendingBytes.empty() && !m_bPeerClosed ? POLLIN : 0;
    case E_STATE_PAYLOAD:
      return POLLIN;
    case E_STATE_WRITE:
      return m_bWriteBlocked ? POLLOUT : 0;
    default:
      return 0;
  }
}

jComHandlerConnection::Clock::time_point jComHandlerConnection::requestDeadline() const {
  const uint64_t announced = bHeaderComplete() ? u64RequestSize() : 0;
  return m_tRequestStart + RequestBounds::kCompleteWithin + RequestBounds::extraFor(announced);
}

jComHandlerConnection::Clock::time_point jComHandlerConnection::nextDeadline() const {
  switch (m_u32State) {
    case E_STATE_PAYLOAD:
      return std::min(m_tRequestClock + kSilenceFires, requestDeadline());
    case E_STATE_WRITE:
      return m_bWriteBlocked ? m_tWriteDeadline : Clock::time_point::max();
    default:
      return Clock::time_point::max();
  }
}

jComHandlerConnection::ReadOutcome jComHandlerConnection::eReadIntoRequest() {
  const int32_t n = m_oDevice.s32Read(m_s32Socket, m_poReceiveMessage->data());
  m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
  if (n > 0) {
    m_bLastReadFull = static_cast<std::size_t>(n) == jIODeviceTCP::kReadBufferSize;
    m_u32ReceivedCount += static_cast<uint32_t>(n);
    return ReadOutcome::Bytes;
  }
  if (n == 0) return ReadOutcome::Closed;
  return n == -E_TCP_WOULD_BLOCK ? ReadOutcome::Nothing : ReadOutcome::Failed;
}

// The socket stays open until the server destroys the connection.
void jComHandlerConnection::vPeerClosed() {
  m_u32ReceivedCount = 0;
  m_eResultCode = E_TCP_OK;
  g_eNetworkState[0] = 1;
  debugPrintf("\n[%s]: TCP client disconnected", m_oName.c_str());
  vSetState(E_STATE_ERROR);  // the result code (0 since the last request) ends the connection
}

void jComHandlerConnection::vStartRequest() {
  m_tRequestStart = m_oEnv.steadyNow();
  vResetTimestamp();  // the silence of the request counts from its first byte
}

void jComHandlerConnection::vRefuse(eResult code) {
  m_bCloseAfterWrite = true;
  vSetError(code);
}

// Once the header is known: the request's size against its command's bound and
// against what the port may still hold.
void jComHandlerConnection::vAdmitRequest() {
  m_bRequestAdmitted = true;
  const uint64_t size = u64RequestSize();
  const EnumMsgCmd command = m_oHeader.getCommand();
  const uint64_t bound = RequestBounds::u64BoundFor(command, m_bWriteAccess);
  if (size > bound) {
    debugPrintf("[%s]: request of (%s:%d) for %s announces %llu bytes, above its bound of %llu; refused",
                m_oName.c_str(), m_oPeerIp.c_str(), m_u16PeerPort, toStringECmd(command),
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(bound));
    vRefuse(E_TCP_HEADER_GENERAL);
    return;
  }
  if (m_poBudget && !m_poBudget->bTake(size)) {
    debugPrintf("[%s]: unfinished requests of this port hold %llu bytes; request of (%s:%d) for %llu more refused",
                m_oName.c_str(), static_cast<unsigned long long>(m_poBudget->u64Taken()), m_oPeerIp.c_str(),
                m_u16PeerPort, static_cast<unsigned long long>(size));
    vRefuse(E_TCP_HEADER_GENERAL);
    return;
  }
  m_u64Reserved = m_poBudget ? size : 0;
}

void jComHandlerConnection::vEndRequest() {
  if (m_poBudget) m_poBudget->vGive(m_u64Reserved);
  m_u64Reserved = 0;
  m_bRequestAdmitted = false;
}

void jComHandlerConnection::vHeaderEvaluated() {
  if ((m_u32State == E_STATE_PAYLOAD || m_u32State == E_STATE_COMPLETE) && bHeaderComplete() &&
      !m_bRequestAdmitted)
    vAdmitRequest();
}

void jComHandlerConnection::vHandleError() {
  // A header error is answered and the connection stays; any other code ends it.
  if (tcpResultGroup(m_eResultCode) == 0x2000) vErrorHandlerHeader(m_eResultCode);
}

void jComHandlerConnection::vReadRequest() {
  if (!m_oPendingBytes.empty()) {
    // Requests that came in one read with the last are framed once its reply is
    // out, so a client that sends several at once gets each answered in turn.
    if (m_s32BusyCounter > 0) return;
    m_poReceiveMessage->data().swap(m_oPendingBytes);
    m_oPendingBytes.clear();
    m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
    m_u32ReceivedCount = static_cast<uint32_t>(m_poReceiveMessage->getDataSize());
    vStartRequest();
    vSetState(E_STATE_HEADER);
    return;
  }
  if (m_bPeerClosed) {
    if (m_s32BusyCounter == 0) vPeerClosed();  // every reply is out
    return;
  }
  if (m_bSkipRead) {
    m_bSkipRead = false;
    return;
  }
  if (m_bQuiet) return;
  switch (eReadIntoRequest()) {
    case ReadOutcome::Bytes:
      // A read that did not fill the buffer emptied the socket: later bytes make
      // poll() report it readable, so it is not read blindly after the reply.
      if (!m_bLastReadFull) m_bQuiet = true;
      vStartRequest();
      vSetState(E_STATE_HEADER);
      break;
    case ReadOutcome::Closed:
      if (bHasOpenRequest()) {
        m_bPeerClosed = true;
        debugPrintf("[%s]: TCP client (%s:%d) sends no more; its open request is still answered",
                    m_oName.c_str(), m_oPeerIp.c_str(), m_u16PeerPort);
      } else {
        vPeerClosed();
      }
      break;
    case ReadOutcome::Nothing:
      m_bQuiet = true;
      break;
    case ReadOutcome::Failed:
      vSetError(E_TCP_READ);
      break;
  }
}

void jComHandlerConnection::vReadPayload() {
  bool bytesCame = false;
  switch (eReadIntoRequest()) {
    case ReadOutcome::Bytes:
      vResetTimestamp();
      bytesCame = true;
      break;
    case ReadOutcome::Closed:
      if (bHasOpenRequest()) {
        // The unfinished request can never be answered; those before it still are.
        m_bPeerClosed = true;
        vResetData();
        vEndRequest();
        m_eResultCode = E_TCP_OK;
        vSetState(E_STATE_IDLE);
      } else {
        vPeerClosed();
      }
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
    if (bytesCame) vSetState(E_STATE_HEADER);  // the header may be complete now
  } else if (m_u32ReceivedCount >= u64RequestSize()) {
    vSplitSurplus(m_oPendingBytes);
    vSetState(E_STATE_COMPLETE);
    return;
  }
  // Bytes keep coming, but too slowly: the slot is given back.
  if (m_oEnv.steadyNow() > requestDeadline()) {
    debugPrintf("[%s]: TCP request timeout", m_oName.c_str());
    debugPrintf("[%s]: request of (%s:%d) not complete within its time, the connection closes",
                m_oName.c_str(), m_oPeerIp.c_str(), m_u16PeerPort);
    if (!bHeaderComplete()) m_oHeader.clear();
    vRefuse(E_TCP_HEADER_TIMEOUT);
  }
}

void jComHandlerConnection::vShapeRequest(Message& request, int /*protocol*/) {
  request.m_stThreadMsg.u32Connection = m_u32Serial;
}

void jComHandlerConnection::vPassOn(MessagePtr& request, int protocol) {
  if (protocol == TavoHeader::kProtocolText && benchmarkName(request->m_stThreadMsg.eMsgCmd))
    m_tBenchmarkStart = m_oEnv.steadyNow();
  if (m_oOpen.bPortBusy() && request->m_stThreadMsg.eDir == E_DIR_REQUEST) {
    vAnswerPortBusy(request);
    return;
  }
  if (checkBusyAndRedirectTAVO(request)) {
    // The busy reply never leaves this thread: routed through our own channel it
    // could fill it while we are the only one to drain it.
    vQueue(request, true);
    return;
  }
  m_poChannel->sendMessage(request);
  // Refused by a closed channel: no reply will come to count against.
  if (request)
    --m_s32BusyCounter;
  else
    m_oOpen.vOpened(m_u32Serial);
  m_bSkipRead = !request;
}

// Busy, as a second request of the client that left would be: the device is
// still at its request. Answered here, like any busy reply.
void jComHandlerConnection::vAnswerPortBusy(MessagePtr& request) {
  tavoreply::makeErrorReply(m_oHeader, request, E_TCP_DEVICE_BUSY);
  request->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  ++m_s32BusyCounter;  // until the busy reply is written
  debugPrintf("%s: Handler busy (by the open request of a client that left)", m_oName.c_str());
  vQueue(request, true);
}

const std::vector<uint8_t>* jComHandlerConnection::poPartBytes() const {
  switch (m_eWritePart) {
    case WritePart::Header:
      return &m_poOutputMessage->m_oHeaderData;
    case WritePart::Payload:
      return &m_poOutputMessage->m_oData;
    case WritePart::ErrorReply:
      return &m_oErrorReply;
    default:
      return nullptr;
  }
}

// Entering a part logs what it writes and starts the deadline of its reply.
void jComHandlerConnection::vStartPart(WritePart part) {
  m_eWritePart = part;
  m_uWriteOffset = 0;
  uint64_t bytes = 0;
  if (part == WritePart::Header) {
    Message& out = *m_poOutputMessage;
    const std::vector<uint8_t>& logged = out.m_oHeaderData.empty() ? out.m_oData : out.m_oHeaderData;
    vPrintTxHeaderInfo(logged.data(), logged.size(), m_oPeerIp, m_u16PeerPort);
    showBenchmarkMetricsBeforeSend(out.m_stThreadMsg.eMsgCmd);
    bytes = out.m_oHeaderData.size() + out.m_oData.size();
  } else if (part == WritePart::ErrorReply) {
    if (m_oErrorReply.empty()) {
      m_eWritePart = WritePart::Done;
      return;
    }
    vPrintTxHeaderInfo(m_oErrorReply.data(), m_oErrorReply.size(), m_oPeerIp, m_u16PeerPort);
    bytes = m_oErrorReply.size();
  } else {
    return;
  }
  m_tWriteDeadline = m_oEnv.steadyNow() + (m_oFixedWriteWithin.count() > 0
                                         ? Clock::duration(m_oFixedWriteWithin)
                                         : RequestBounds::kWriteWithin + RequestBounds::extraFor(bytes));
}

// Writes what the socket takes now; a reply not taken by its deadline ends the
// connection, since half a reply would corrupt everything after it. What waits
// behind goes out in the same step while the socket takes it, so a reader keeps
// up with notices however many come at once.
void jComHandlerConnection::vWrite() {
  if (!m_bWriting) {
    m_bWriting = true;
    vStartPart(m_poOutputMessage ? WritePart::Header : WritePart::ErrorReply);
  }
  m_bWriteBlocked = false;
  for (;;) {
    if (!bWriteParts()) return;
    if (m_bCloseAfterWrite || m_oQueuedOutput.empty()) break;
    vTakeOutput();
    vStartPart(WritePart::Header);
  }
  vWriteEnded();
}

// The parts of the message being written; false when the socket took no more
// (or failed, which ends the connection).
bool jComHandlerConnection::bWriteParts() {
  while (m_eWritePart != WritePart::Done) {
    const std::vector<uint8_t>& bytes = *poPartBytes();
    if (m_uWriteOffset < bytes.size()) {
      const int32_t n = m_oDevice.s32Send(m_s32Socket, bytes.data() + m_uWriteOffset,
                                          bytes.size() - m_uWriteOffset);
      if (n > 0) {
        m_uWriteOffset += static_cast<std::size_t>(n);
        continue;
      }
      if (n == -E_TCP_WOULD_BLOCK && m_oEnv.steadyNow() <= m_tWriteDeadline) {
        m_bWriteBlocked = true;
        return false;
      }
      if (n == -E_TCP_WOULD_BLOCK)
        debugPrintf("[%s]: TCP reply to (%s:%d) not taken in time, closing the connection",
                    m_oName.c_str(), m_oPeerIp.c_str(), m_u16PeerPort);
      else
        debugPrintf("[%s]: TCP write to (%s:%d) failed (0x%x), closing the connection", m_oName.c_str(),
                    m_oPeerIp.c_str(), m_u16PeerPort, static_cast<unsigned>(-n));
      m_bWriting = false;
      m_eWritePart = WritePart::Done;
      g_eNetworkState[0] = 1;
      vSetError(E_TCP_WRITE);
      return false;
    }
    switch (m_eWritePart) {
      case WritePart::Header:
        m_eWritePart = WritePart::Payload;
        m_uWriteOffset = 0;
        break;
      case WritePart::Payload: {
        const Message& out = *m_poOutputMessage;
        showBenchmarkMetricsAfterSend(out.m_stThreadMsg.eMsgCmd);
        decrementBusyCounter(out);
        m_poOutputMessage.reset();
        // An error reply is written even when a reply or notice went first.
        vStartPart(WritePart::ErrorReply);
        break;
      }
      default:
        m_oErrorReply.clear();
        m_eWritePart = WritePart::Done;
        break;
    }
  }
  return true;
}

void jComHandlerConnection::vWriteEnded() {
  m_bWriting = false;
  if (m_bCloseAfterWrite) {
    debugPrintf("[%s]: TCP connection of (%s:%d) closed after its refused request", m_oName.c_str(),
                m_oPeerIp.c_str(), m_u16PeerPort);
    g_eNetworkState[0] = 1;
    vSetError(kResultRefused);
    return;
  }
  vSetState(E_STATE_RESET);
}

void jComHandlerConnection::showBenchmarkMetricsBeforeSend(EnumMsgCmd command) const {
  const char* name = benchmarkName(command);
  if (!name) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(m_oEnv.steadyNow() - m_tBenchmarkStart).count();
  debugPrintf("--- ENDPOINT for: %s (before socket write) elapsed(ms): %d", name, static_cast<int>(ms));
}

void jComHandlerConnection::showBenchmarkMetricsAfterSend(EnumMsgCmd command) const {
  const char* name = benchmarkName(command);
  if (!name) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(m_oEnv.steadyNow() - m_tBenchmarkStart).count();
  debugPrintf("--- ENDPOINT for: %s (INCL socket write) elapsed(ms): %d", name, static_cast<int>(ms));
}
