/*
 * Runs the endpoint in passes: each takes at most one channel message, advances the request state
 * machine one step, does the device-state duty and then waits if nothing is left to do. A request
 * goes from vReadRequest, with vReadPayload adding further datagrams, to vPassOn; its reply comes
 * back through vTakeIncoming into the output slot and leaves in vWrite. Requests, reports and
 * status datagrams share one destination setting in the device, so each send sets what it needs
 * just before writing.
 */
#include "TCP/jComHandlerUDP.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/Feedback.h"
#include "TCP/EndpointSettings.h"
#include "runtime/DeviceState.h"
#include "runtime/ThreadSleep.h"
#include "utils/Debug.h"

namespace {

struct EnvNetwork {
  std::string ip;
  std::string netmask;
};

// Read anew at each use, so a changed setting counts from the next open or the next reply.
EnvNetwork readEnvNetwork(const EndpointSettingReader& settings) {
  return {endpointSetting(settings, "ipaddr"), endpointSetting(settings, "netmask")};
}

constexpr std::chrono::seconds kFirstReopenPause{1};
constexpr std::chrono::seconds kLongestReopenPause{8};
// One second past the limit, because vReadPayload gives up only after more than the limit has
// elapsed; waking exactly on it would find nothing to do.
constexpr std::chrono::seconds kSilenceFires{jComHandlerBase::kRequestTimeoutSeconds + 1};

// inet_ntoa returns a static buffer, which the next call overwrites; returning a string copies it
// in time.
std::string dotted(uint32_t networkOrder) {
  in_addr address{};
  address.s_addr = networkOrder;
  return inet_ntoa(address);
}

}  // namespace

jComHandlerUDP::jComHandlerUDP(std::shared_ptr<Channel> channel, EnumThreadID id,
                               EndpointSettingReader settings, Env& env)
    : jComHandlerBase(id, env),
      m_poChannel(std::move(channel)),
      m_oSettings(std::move(settings)),
      m_tLastDeviceState(env.steadyNow()) {}

// A message taken sets the counter to 3: that pass and the next two count it down to 0 and skip
// the pause, and the fourth may wait again.
void jComHandlerUDP::eStateMachine() {
  vTakeIncoming();
  vRequestStep();
  sendPeriodicDeviceState();
  if (m_s32BurstCounter > 0) {
    --m_s32BurstCounter;
    return;
  }
  if (!bStepPending()) vPause();
}

// While a request is partial, only a datagram or the time-out can advance it, so that state lets
// the endpoint sleep. States not named here can run their next step at once.
bool jComHandlerUDP::bStepPending() const {
  switch (m_u32State) {
    case E_STATE_OPEN:
      return m_oEnv.steadyNow() >= m_tNextOpen;
    case E_STATE_IDLE:
      return static_cast<bool>(m_poOutputMessage);
    case E_STATE_PAYLOAD:
      return false;
    default:
      return true;
  }
}

void jComHandlerUDP::vPause() {
  using Clock = std::chrono::steady_clock;
  std::vector<pollfd> fds;
  const int channelFd = m_poChannel->wakeupFd();
  if (channelFd >= 0) fds.push_back(pollfd{channelFd, POLLIN, 0});
  // The sockets are polled only in the two states that read them. In any other state an unread
  // datagram would end every wait immediately.
  if (m_u32State == E_STATE_IDLE || m_u32State == E_STATE_PAYLOAD) {
    for (int fd : {m_oDevice.anySocket(), m_oDevice.specificSocket()}) {
      if (fd != -1) fds.push_back(pollfd{fd, POLLIN, 0});
    }
  }
  // The device-state duty looks at the environment each time another whole second
  // has passed since its last datagram; without a channel descriptor a reply is
  // looked for after the standard pause.
  const auto sinceState = m_oEnv.steadyNow() - m_tLastDeviceState;
  // The next whole second counted from the last datagram: 2.3 s after it, the deadline lies at 3
  // s.
  Clock::time_point deadline = m_tLastDeviceState +
                               std::chrono::duration_cast<std::chrono::seconds>(sinceState) +
                               std::chrono::seconds(1);
  if (channelFd < 0) deadline = std::min(deadline, m_oEnv.steadyNow() + std::chrono::milliseconds(6));
  if (m_u32State == E_STATE_PAYLOAD) deadline = std::min(deadline, m_tRequestClock + kSilenceFires);
  if (m_u32State == E_STATE_OPEN) deadline = std::min(deadline, m_tNextOpen);
  m_oWake.vWait(fds, m_oEnv.pollTimeout(deadline));
}

// A reply that finds the output slot occupied stays in m_poIncomingMessage and is tried again each
// pass. Until it moves on, nothing more is taken from the channel, which keeps the messages in
// order.
void jComHandlerUDP::vTakeIncoming() {
  if (!m_poIncomingMessage) {
    m_poIncomingMessage = m_poChannel->receiveMessageNonBlocking();
    if (m_poIncomingMessage) m_s32BurstCounter = m_s32BurstReload;
  }
  if (!m_poIncomingMessage) return;
  Message& incoming = *m_poIncomingMessage;
  switch (incoming.m_stThreadMsg.eMsgCmd) {
    case E_CMD_PROCESS_DATA_UDP_SEND_DATA_SE:
      // The credit goes back whether or not the send works: the sender must not stall.
      sendFeedbackNotification(m_poChannel, E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE, incoming, 0);
      m_oDevice.oGetSettingsUDP().vSetDestinationPort(kStatusPort);
      m_oDevice.s32WriteBroadcast(incoming.m_oData);
      m_poIncomingMessage.reset();
      break;
    case E_CMD_PROCESS_DATA_REPORT_SE:
      // The low 16 bits carry the port: 0x00017D04 gives 0x7D04, which is 32004.
      m_oDevice.oGetSettingsUDP().vSetDestinationPort(
          static_cast<uint16_t>(incoming.m_stThreadMsg.u32MsgParam & 0xFFFF));
      m_oDevice.s32WriteReport(incoming.m_oData, dotted(incoming.m_stThreadMsg.u32ReportIp));
      m_poIncomingMessage.reset();
      break;
    default:
      // The move empties m_poIncomingMessage, so the next pass can receive again.
      if (!m_poOutputMessage) m_poOutputMessage = std::move(m_poIncomingMessage);
      break;
  }
}

// Closes sockets left from an earlier run before opening anew, since eOpen refuses a device that
// is still open. The receive port and broadcast permission must be set before eStartSocket.
void jComHandlerUDP::vOpen() {
  vResetData();
  if (m_oDevice.bIsOpen() && m_oDevice.eClose() != E_TCP_OK)
    debugPrintf("[%s]: closing its sockets failed", m_oName.c_str());
  if (m_oDevice.eOpen(E_OPEN_MODE_READ_WRITE) != E_TCP_OK) {
    vSetError(E_TCP_SOCKET_CREATE);
    return;
  }
  jIODeviceSettingsUDP& settings = m_oDevice.oGetSettingsUDP();
  settings.vSetReceivePort(kRequestPort);
  settings.vSetBroadcastPermission(1);
  // Until network discovery has named the addresses, the configured ones serve.
  const EnvNetwork network = readEnvNetwork(m_oSettings);
  in_addr broadcast{};
  broadcast.s_addr = inet_addr(network.ip.c_str()) | ~inet_addr(network.netmask.c_str());
  m_oDevice.vSetFallbackAddresses(network.ip, inet_ntoa(broadcast));
  if (m_oDevice.eStartSocket() != E_TCP_OK) {
    // A port bound by another program: try again later, not on every pass.
    m_oReopenPause = m_oReopenPause == std::chrono::steady_clock::duration::zero()
                         ? std::chrono::steady_clock::duration(kFirstReopenPause)
                         : std::min<std::chrono::steady_clock::duration>(2 * m_oReopenPause,
                                                                        kLongestReopenPause);
    m_tNextOpen = m_oEnv.steadyNow() + m_oReopenPause;
    vSetError(E_TCP_SOCKET_CREATE);
    return;
  }
  m_oReopenPause = std::chrono::steady_clock::duration::zero();
  vSetState(E_STATE_IDLE);
}

void jComHandlerUDP::vOpenDevice() {
  // Passes also run before the pause is over, for a channel message or the device-state duty; this
  // check keeps them from opening early.
  if (m_oEnv.steadyNow() >= m_tNextOpen) vOpen();
}

void jComHandlerUDP::vReadRequest() {
  const int32_t n = m_oDevice.s32Read(m_poReceiveMessage->data(), m_oSenderIp, m_u16SenderPort);
  if (n <= 0) return;  // nothing, or a failure: the endpoint stays idle
  m_u32ReceivedCount += static_cast<uint32_t>(n);
  // The peer is kept apart from the sender of the last read, so that vReadPayload can tell a
  // continuation from another host's datagram.
  m_oPeerIp = m_oSenderIp;
  m_u16PeerPort = m_u16SenderPort;
  m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
  vSetState(E_STATE_HEADER);
  if (m_oDevice.bLastReadTruncated()) vRefuseTruncated();
}

void jComHandlerUDP::vHeaderEvaluated() {
  // The time-out for the missing rest starts here, once the header has shown that more is to come.
  if (m_u32State == E_STATE_PAYLOAD) vResetTimestamp();
}

void jComHandlerUDP::vHandleError() {
  // Copied first, so the test below does not depend on what the handler leaves in m_eResultCode.
  const eResult code = m_eResultCode;
  vErrorHandler(code);
  if (code & 0x1000) {
    setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_UDP_PERIPHERAL);
    debugPrintf("State: Peripheral UDP warning");
  }
}

// A continuation counts only from the sender of the partial request and within the
// request time-out: another host's datagram neither completes nor wedges it.
void jComHandlerUDP::vReadPayload() {
  // Read into a buffer of its own, so the partial request stays untouched until the sender and
  // length are checked.
  std::vector<uint8_t> datagram;
  const int32_t n = m_oDevice.s32Read(datagram, m_oSenderIp, m_u16SenderPort);
  // Failures arrive as negated result codes; would-block only means that no datagram is there.
  if (n < 0 && n != -E_TCP_WOULD_BLOCK) {
    vSetError(E_TCP_READ);
    return;
  }
  // An empty datagram counts as silence too and does not extend the time-out.
  if (n <= 0) {
    if (bElapsedMoreThan(kRequestTimeoutSeconds)) {
      debugPrintf("[%s]: UDP request timeout", m_oName.c_str());
      vSetError(E_TCP_HEADER_TIMEOUT);
    }
    return;
  }
  if (m_oSenderIp != m_oPeerIp || m_u16SenderPort != m_u16PeerPort) {
    debugPrintf("[%s]: partial request of (%s:%d) dropped for a datagram of (%s:%d)", m_oName.c_str(),
                m_oPeerIp.c_str(), m_u16PeerPort, m_oSenderIp.c_str(), m_u16SenderPort);
    // The old request is cleared before the new datagram takes its place as the start of another
    // request, from the header step on.
    vResetData();
    m_oPeerIp = m_oSenderIp;
    m_u16PeerPort = m_u16SenderPort;
    m_poReceiveMessage->data().swap(datagram);
    m_u32ReceivedCount = static_cast<uint32_t>(n);
    m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
    vSetState(E_STATE_HEADER);
    return;
  }
  if (m_oDevice.bLastReadTruncated()) {
    m_poReceiveMessage->data().swap(datagram);
    // The count becomes this datagram's size alone, which vWriteErrorReply later takes as the
    // limit for its reply.
    m_u32ReceivedCount = static_cast<uint32_t>(n);
    vRefuseTruncated();
    return;
  }
  vResetTimestamp();
  m_poReceiveMessage->appendData(datagram);
  m_u32ReceivedCount += static_cast<uint32_t>(n);
  // The header itself may be split over datagrams, and the size is known only once it is whole.
  // For a request of 100 bytes, 60 and then 40 complete it, 60 and then 50 are an error, and 60
  // and then 30 keep waiting.
  if (!bHeaderComplete()) {
    vSetState(E_STATE_HEADER);
  } else if (m_u32ReceivedCount == u64RequestSize()) {
    vSetState(E_STATE_COMPLETE);
  } else if (m_u32ReceivedCount > u64RequestSize()) {
    debugPrintf("[%s]: DataLen Error", m_oName.c_str());
    vSetError(E_TCP_HEADER_GENERAL);
  }
}

// The command thread takes a text request's command from its header; a binary
// trigger carries parameter 1. A datagram carries one request: bytes beyond it
// are dropped. UDP requests are not busy-counted.
void jComHandlerUDP::vShapeRequest(Message& request, int protocol) {
  if (protocol == TavoHeader::kProtocolText)
    request.m_stThreadMsg.eMsgCmd = E_CMD_UNKNOWN;
  else
    request.m_stThreadMsg.u32MsgParam = 1;
}

void jComHandlerUDP::vPassOn(MessagePtr& request, int /*protocol*/) { m_poChannel->sendMessage(request); }

void jComHandlerUDP::vWrite() {
  // needFullBroadcast also sets the destination, so it has to run before either write. The message
  // is released whatever the write returns; a failed send is not repeated.
  if (m_poOutputMessage) {
    const std::vector<uint8_t>& payload = m_poOutputMessage->m_oData;
    vPrintTxHeaderInfo(payload.data(), payload.size(), std::string(), 0);
    // Only the payload goes out: a reply's separate header buffer is not sent over UDP.
    if (needFullBroadcast())
      m_oDevice.s32WriteBroadcast(payload);
    else
      m_oDevice.s32Write(payload);
    m_poOutputMessage.reset();
  } else if (!m_oErrorReply.empty()) {
    vWriteErrorReply();
  }
  vSetState(E_STATE_RESET);
}

void jComHandlerUDP::vRefuseTruncated() {
  debugPrintf("[%s]: datagram of (%s:%d) longer than %u bytes refused", m_oName.c_str(), m_oPeerIp.c_str(),
              m_u16PeerPort, static_cast<unsigned>(jIODeviceUDP::kMaxDatagram));
  // Clearing the header keeps attributes of the cut-off request out of the error reply.
  m_oHeader.clear();
  m_oHeader.setDirection(E_DIR_REPLY_ERROR);
  vSetError(E_TCP_HEADER_GENERAL);
}

// A reply to a forged source address must not amplify: when the echo of the
// request's attributes would make the reply larger than the request, only the
// command, the direction and the error text are sent.
void jComHandlerUDP::vWriteErrorReply() {
  if (m_oErrorReply.size() > m_u32ReceivedCount) {
    // Fetched before the clear, which would lose it. For a request of 40 bytes and a reply of 90,
    // the reply is built again from this reduced header.
    const EnumMsgCmd command = m_oHeader.getCommand();
    m_oHeader.clear();
    if (command != E_CMD_ALL) m_oHeader.setCommand(command);
    vErrorHandlerHeader(m_eResultCode);
  }
  vPrintTxHeaderInfo(m_oErrorReply.data(), m_oErrorReply.size(), std::string(), 0);
  jIODeviceSettingsUDP& settings = m_oDevice.oGetSettingsUDP();
  settings.vSetDestinationIP(m_oPeerIp);
  settings.vSetDestinationPort(m_u16PeerPort);
  m_oDevice.s32Write(m_oErrorReply);
  m_oErrorReply.clear();
}

bool jComHandlerUDP::needFullBroadcast() {
  const EnvNetwork network = readEnvNetwork(m_oSettings);
  const uint32_t netmask = inet_addr(network.netmask.c_str());
  const uint32_t own = inet_addr(network.ip.c_str());
  jIODeviceSettingsUDP& settings = m_oDevice.oGetSettingsUDP();
  settings.vSetDestinationIP(m_poOutputMessage ? m_poOutputMessage->getSourceIpStr() : m_oPeerIp);
  settings.vSetDestinationPort(m_poOutputMessage ? m_poOutputMessage->getSourcePort() : m_u16PeerPort);
  const uint32_t destination = inet_addr(settings.oGetDestinationIP().c_str());
  return (netmask & (own ^ destination)) != 0;
}

void jComHandlerUDP::sendPeriodicDeviceState() {
  const auto elapsed = m_oEnv.steadyNow() - m_tLastDeviceState;
  const int64_t seconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000000;
  if (seconds == 0) return;
  const std::string text = endpointSetting(m_oSettings, "udp_state_interval");
  // Text without a leading number yields 0, which turns the datagram off.
  const int interval = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  // A new interval restarts the clock without sending: after a change from 1 to 5, the next
  // datagram comes 5 s after the change was noticed.
  if (interval != m_s32StateInterval) {
    m_s32StateInterval = interval;
    m_tLastDeviceState = m_oEnv.steadyNow();
    return;
  }
  if (interval == 0 || seconds < interval) return;
  char datagram[32];
  std::snprintf(datagram, sizeof datagram, "DeviceState: 0x%08" PRIx32, g_stDeviceState.load());
  m_oDevice.oGetSettingsUDP().vSetDestinationPort(kStatusPort);
  m_oDevice.s32WriteStatusBroadcast(datagram);
  m_tLastDeviceState = m_oEnv.steadyNow();
}
