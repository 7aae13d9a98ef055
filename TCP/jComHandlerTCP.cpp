#include "TCP/jComHandlerTCP.h"

#include <poll.h>

#include <algorithm>
#include <atomic>

#include "MessageQueue/Channels/Channel.h"
#include "runtime/DeviceState.h"
#include "runtime/ThreadSleep.h"
#include "utils/Debug.h"
#include "TCP/NetworkState.h"
#include "TCP/NoticeSlots.h"

namespace {

// The serial of the next connection of any server; 0 names none.
std::atomic<uint32_t> g_nextConnection{1};

uint32_t newConnectionSerial() {
  uint32_t serial = g_nextConnection.fetch_add(1);
  while (serial == 0) serial = g_nextConnection.fetch_add(1);
  return serial;
}

// The queue's element of the connection on `fd`, or its end. Under the queue's lock.
ConcurrentQueue<ConnectionDetails>::iterator queuedElement(ConcurrentQueue<ConnectionDetails>& queue,
                                                          int fd) REQUIRES(queue.mutex()) {
  return std::find_if(queue.begin(), queue.end(),
                      [fd](const ConnectionDetails& element) { return element.fd() == fd; });
}

// A full copy of a notice: route, ids, attachment, payload and header buffer.
MessagePtr copyOf(const Message& message) {
  MessagePtr copy(new Message());
  copy->m_stThreadMsg = message.m_stThreadMsg;
  copy->m_oAttachment = message.m_oAttachment;
  copy->m_oData = message.m_oData;
  copy->m_oHeaderData = message.m_oHeaderData;
  return copy;
}

}  // namespace

jComHandlerTCP::jComHandlerTCP(std::shared_ptr<Channel> channel, EnumThreadID id,
                               DisconnectionCallback callback, int connectionLimit, Env& env,
                               NoticeSlots* notices)
    : jComHandlerBase(id, env),
      m_poChannel(std::move(channel)),
      m_poNotices(notices != nullptr ? notices->slotOf(id) : nullptr),
      m_oDevice(connectionLimit, env),
      m_pfnOnDisconnection(callback),
      m_oOpen(connectionLimit == 1),
      m_bWriteAccess(id != E_THREAD_TCP_MULTI) {
  m_oDevice.vSetQueueEvent(m_oWake.fd());
  // Without its command port the device is unreachable: repeated bind failures end
  // the process so that it can be started again with a working configuration.
  m_oDevice.vSetCloseProcessOnFailedBinds(true);
  if (m_poNotices != nullptr) m_poNotices->vAttach(m_oWake);
}

jComHandlerTCP::~jComHandlerTCP() {
  if (m_poNotices != nullptr) m_poNotices->vDetach(m_oWake);
  m_oDevice.eClose();  // no more clients from here on
  m_oConnections.clear();
  // Each element closes its client's socket, met by a walk or not.
  ConnectionDetails element;
  while (m_oDevice.connections().tryPop(element)) element.socket.reset();
}

eResult jComHandlerTCP::eSetTcpPort(uint16_t port) {
  jIODeviceSettingsTCP settings = m_oDevice.oGetSettingsTCP();
  settings.u16Port = port;
  m_oDevice.vSetSettingsTCP(settings);
  return E_TCP_OK;
}

eResult jComHandlerTCP::eSetIPToConnect(const std::string& ip) {
  m_oIpToConnect = ip;
  m_oDevice.vSetIpToBind(ip);
  return E_TCP_OK;
}

// Only the evaluation side's single-ended notice goes to every client: a client
// may send the same command as a request, and its answer is that client's alone.
bool jComHandlerTCP::isProjectChangedMessage(const MessagePtr& message) {
  return message && message->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_CHANGED &&
         message->m_stThreadMsg.eDir == E_DIR_SINGLE_ENDED;
}

bool jComHandlerTCP::isDeviceDisconnectedMessage(const MessagePtr& message) {
  return message && message->m_stThreadMsg.eMsgCmd == E_CMD_DEVICE_DISCONNECTED &&
         message->m_stThreadMsg.eDir == E_DIR_SINGLE_ENDED;
}

void jComHandlerTCP::notifyClients(jComHandlerConnection& connection, const MessagePtr& notice) {
  if (!notice || connection.outputMessageMatchesConnection(notice)) return;
  MessagePtr copy = copyOf(*notice);
  connection.sendMessage(copy);
}

void jComHandlerTCP::eStateMachine() {
  m_bTookMessage = false;
  if (!m_poOutputMessage) {
    if (m_poNotices != nullptr) m_poOutputMessage = m_poNotices->take();
    if (!m_poOutputMessage) m_poOutputMessage = m_poChannel->receiveMessageNonBlocking();
    m_bTookMessage = static_cast<bool>(m_poOutputMessage);
  }

  switch (m_u32State) {
    case E_STATE_OPEN:
    case E_STATE_RESET:
      vResetData();
      if (m_oDevice.bIsOpen() && m_oDevice.eClose() != E_TCP_OK)
        debugPrintf("[%s]: closing its listening socket failed", m_oName.c_str());
      if (m_oDevice.eOpen(E_OPEN_MODE_READ_WRITE) == E_TCP_OK)
        vSetState(E_STATE_LISTEN);
      else
        vSetError(E_TCP_SOCKET_CREATE);
      this_thread::standardThreadSleep();
      return;

    case E_STATE_LISTEN:
      if (m_oDevice.eCreateSocket() != E_TCP_OK || m_oDevice.eAcceptConnection() != E_TCP_OK)
        vSetState(E_STATE_ERROR);
      else
        vSetState(E_STATE_IDLE);
      this_thread::standardThreadSleep();
      return;

    case E_STATE_IDLE:
      if (bWalkConnections() && m_oDevice.eAcceptConnection() != E_TCP_OK)
        debugPrintf("[%s]: accepting could not start again", m_oName.c_str());
      vDropUntakenOutput();
      if (!bWorkPending()) vPause();
      return;

    case E_STATE_ERROR:
      vErrorHandler(m_eResultCode);
      if (m_eResultCode & 0x1000) {
        setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_TCP_PERIPHERAL);
        debugPrintf("State: Peripheral TCP warning");
        if (m_pfnOnDisconnection) m_pfnOnDisconnection();
      }
      break;

    default:
      break;
  }
  if (bSleepsAfter()) this_thread::standardThreadSleep();
}

bool jComHandlerTCP::bSleepsAfter() const {
  return m_u32State != E_STATE_HEADER && m_u32State != E_STATE_COMPLETE &&
         m_u32State != E_STATE_OUTPUT && m_u32State != E_STATE_WRITE;
}

bool jComHandlerTCP::bWorkPending() const {
  if (m_bTookMessage || m_poOutputMessage) return true;
  for (const auto& entry : m_oConnections) {
    if (entry.second->bHasStepPending()) return true;
  }
  return false;
}

void jComHandlerTCP::vMarkReadable(const std::vector<pollfd>& fds) {
  for (const pollfd& p : fds) {
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    auto it = m_oConnections.find(p.fd);
    if (it != m_oConnections.end()) it->second->vMarkReadable();
  }
}

// Without a descriptor for its channel the server cannot tell when a reply comes,
// so it looks again after the standard pause.
void jComHandlerTCP::vPause() {
  if (m_oOpen.bAnyOpen() && m_oReplySpin.spin(*m_poChannel)) return;
  constexpr std::chrono::seconds kLongestPause{1};
  constexpr std::chrono::milliseconds kBlindPause{6};
  std::vector<pollfd> fds;
  const int channelFd = m_poChannel->wakeupFd();
  if (channelFd >= 0) fds.push_back(pollfd{channelFd, POLLIN, 0});
  auto deadline = m_oEnv.steadyNow() +
                  (channelFd >= 0 ? std::chrono::steady_clock::duration(kLongestPause) : kBlindPause);
  for (const auto& entry : m_oConnections) {
    const jComHandlerConnection& connection = *entry.second;
    const short events = connection.u16WaitEvents();
    if (events != 0) fds.push_back(pollfd{connection.fd(), events, 0});
    deadline = std::min(deadline, connection.nextDeadline());
  }
  // A deferred log line goes out with its reply's; when none comes soon it goes alone.
  constexpr std::chrono::milliseconds kDeferredLineWait{50};
  if (debugHasDeferred() && m_oEnv.pollTimeout(deadline) > kDeferredLineWait) {
    const bool woken = m_oWake.vWait(fds, kDeferredLineWait);
    vMarkReadable(fds);
    if (woken) return;
    debugFlushDeferred();
  }
  m_oWake.vWait(fds, m_oEnv.pollTimeout(deadline));
  vMarkReadable(fds);
}

void jComHandlerTCP::vStepConnection(jComHandlerConnection& connection) {
  connection.eStateMachine();
  if (isProjectChangedMessage(m_poOutputMessage) || isDeviceDisconnectedMessage(m_poOutputMessage))
    notifyClients(connection, m_poOutputMessage);
  else if (connection.outputMessageMatchesConnection(m_poOutputMessage))
    connection.sendMessage(m_poOutputMessage);
}

// The queue's lock is held only to meet new clients and to remove ended ones, never
// while a connection reads or writes. True when a connection ended while the queue
// was at its limit: the accept thread has stopped and accepting must start again,
// which happens after the lock is released (starting it joins the old accept
// thread, which may wait for the lock).
bool jComHandlerTCP::bWalkConnections() {
  ConcurrentQueue<ConnectionDetails>& queue = m_oDevice.connections();
  std::vector<ConnectionPtr> walk;
  vReleaseAnswered();
  for (const auto& entry : m_oConnections) {
    if (entry.second->bOwnsSocket()) walk.push_back(entry.second);
  }
  {
    RecursiveMutexLock guard(queue.mutex());
    walk.reserve(walk.size() + queue.size());
    if (queue.size() != 0) g_eNetworkState[0] = E_NETWORK_ONLINE;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      ConnectionPtr& connection = m_oConnections[it->fd()];
      if (!connection) {
        connection = std::make_shared<jComHandlerConnection>(m_poChannel, m_eThreadId, m_oDevice, *it,
                                                             newConnectionSerial(), m_oOpen, m_oEnv);
        connection->vSetLimits(&m_oBudget, m_bWriteAccess);
        connection->vSetWriteWithin(m_oWriteWithin);
      }
      walk.push_back(connection);
    }
  }
  std::vector<ConnectionPtr> ended;
  std::vector<ConnectionPtr> left;
  for (const ConnectionPtr& connection : walk) {
    vStepConnection(*connection);
    if (connection->isDone())
      ended.push_back(connection);
    else if (connection->bLeftWithOpenRequest() && !connection->bOwnsSocket())
      left.push_back(connection);
  }
  walk.clear();
  const bool freed = bTakeOutOfQueue(left);
  return bRemoveEnded(ended) || freed;
}

// A client that left with a request open no longer holds a place of the port:
// its connection takes its socket from the queue and lives on for the reply,
// while the next client is accepted. True when the queue was at its limit.
bool jComHandlerTCP::bTakeOutOfQueue(std::vector<ConnectionPtr>& left) {
  if (left.empty()) return false;
  ConcurrentQueue<ConnectionDetails>& queue = m_oDevice.connections();
  bool restartAccepting = false;
  RecursiveMutexLock guard(queue.mutex());
  for (ConnectionPtr& connection : left) {
    auto element = queuedElement(queue, connection->fd());
    if (element == queue.end()) continue;
    if (queue.size() >= static_cast<std::size_t>(m_oDevice.connectionLimit())) restartAccepting = true;
    connection->vOwnSocket(std::move(element->socket));
    queue.erase(element);
    m_oOpen.vLeft(connection->u32Serial());
    debugPrintf("[%s]: TCP client (%s:%d) left with its request open; its place is free for the next",
                m_oName.c_str(), connection->oGetPeerIp().c_str(), connection->u16GetPeerPort());
  }
  return restartAccepting;
}

// A connection is destroyed under the queue's lock and then its element erased,
// which closes the socket, so the accept thread cannot queue a new client with the
// same descriptor while the old element or connection still names it. One that
// owns its socket closes it as it goes.
bool jComHandlerTCP::bRemoveEnded(std::vector<ConnectionPtr>& ended) {
  if (ended.empty()) return false;
  ConcurrentQueue<ConnectionDetails>& queue = m_oDevice.connections();
  bool restartAccepting = false;
  RecursiveMutexLock guard(queue.mutex());
  for (ConnectionPtr& connection : ended) {
    const int fd = connection->fd();
    const bool queued = !connection->bOwnsSocket();
    m_oOpen.vLeft(connection->u32Serial());
    if (m_oOpen.bWaits(connection->u32Serial()) && m_oOpen.bPortBusy()) {
      debugPrintf("[%s]: TCP client (%s:%d) is gone before the reply of its open request; "
                  "the port stays busy until it comes",
                  m_oName.c_str(), connection->oGetPeerIp().c_str(), connection->u16GetPeerPort());
    }
    connection.reset();  // the map's reference is the last
    auto element = queuedElement(queue, fd);
    if (queued && queue.size() >= static_cast<std::size_t>(m_oDevice.connectionLimit()))
      restartAccepting = true;
    m_oConnections.erase(fd);
    g_eNetworkState[0] = E_NETWORK_OFFLINE;
    debugPrintf("\n[%s]: TCP client disconnected", m_oName.c_str());
    if (m_pfnOnDisconnection) m_pfnOnDisconnection();
    if (queued && element != queue.end()) queue.erase(element);
  }
  return restartAccepting;
}

void jComHandlerTCP::vReleaseAnswered() {
  if (m_poOutputMessage && isReply(*m_poOutputMessage))
    m_oOpen.bAnswered(m_poOutputMessage->m_stThreadMsg.u32Connection);
}

void jComHandlerTCP::vDropUntakenOutput() {
  if (!m_poOutputMessage) return;
  if (!isProjectChangedMessage(m_poOutputMessage))
    debugPrintf("[%s]: TCP message no output socket available for:(%s:%d)", m_oName.c_str(),
                m_poOutputMessage->getSourceIpStr().c_str(), m_poOutputMessage->getSourcePort());
  m_poOutputMessage.reset();
}
