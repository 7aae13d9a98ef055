#include "TCP/jComHandlerDeviceTCP.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "runtime/DeviceState.h"
#include "utils/Debug.h"

namespace {

constexpr uint32_t kWarningBits = DEVICE_STATE_WARNING | DEVICE_STATE_TCP_PERIPHERAL;
constexpr std::chrono::seconds kRetryPause{1};
constexpr uint32_t kFatalBits = DEVICE_STATE_ERROR | DEVICE_STATE_TCP_PERIPHERAL;

bool bIsWriteFailure(int32_t outcome) {
  return outcome == -E_TCP_WOULD_BLOCK || outcome == -E_TCP_WRITE;
}

}  // namespace

void setApplicationTcpWarningState(bool ok) {
  if (ok) {
    clearDeviceStateBits(kWarningBits);
  } else {
    setDeviceStateBits(kWarningBits);
  }
}

void setApplicationTcpFatalState() { setDeviceStateBits(kFatalBits); }

jComHandlerDeviceTCP::jComHandlerDeviceTCP(EnumThreadID id, Env& env) : jComHandlerBase(id, env) {}

// The device stops its accept thread and closes the listening socket; the queue
// elements close the sockets of the clients still there.
jComHandlerDeviceTCP::~jComHandlerDeviceTCP() = default;

eResult jComHandlerDeviceTCP::vSetConnections(int limit) {
  if (!m_poDevice) {
    m_poDevice.reset(new jIODeviceTCP(limit, m_oEnv));
    m_poDevice->vSetIpToBind(m_oIpToBind);
  }
  return m_poDevice->setConnections(limit);
}

eResult jComHandlerDeviceTCP::vSetTcpPort(uint16_t port) {
  if (!m_poDevice) return E_TCP_SOCKET;
  jIODeviceSettingsTCP settings = m_poDevice->oGetSettingsTCP();
  settings.u16Port = port;
  return m_poDevice->vSetSettingsTCP(settings);
}

std::size_t jComHandlerDeviceTCP::clientCount() const {
  return m_poDevice ? m_poDevice->connections().size() : 0;
}

void jComHandlerDeviceTCP::eStateMachine(bool checkOnly) {
  switch (m_u32State) {
    case E_STATE_OPEN:
      vResetData();
      if (!m_poDevice || m_oEnv.steadyNow() < m_tRetryAt) return;
      if (m_poDevice->bIsOpen()) m_poDevice->eClose();
      if (m_poDevice->eOpen(E_OPEN_MODE_READ_WRITE) == E_TCP_OK) {
        vSetState(E_STATE_LISTEN);
      } else {
        vSetError(E_TCP_SOCKET_CREATE);
      }
      return;
    case E_STATE_LISTEN:
      // The command link's state is the command servers' own: not written here.
      if (m_poDevice->eAcceptConnection() == E_TCP_OK) {
        vSetState(E_STATE_IDLE);
      } else {
        vSetError(E_TCP_SOCKET_CREATE);
      }
      return;
    case E_STATE_IDLE:
      vServeClients(checkOnly);
      return;
    case E_STATE_RESET:
      vResetData();
      vSetState(E_STATE_IDLE);
      return;
    case E_STATE_ERROR:
      vErrorHandler(m_eResultCode);
      if (m_eResultCode & 0x1000) {
        // A port another program holds is tried again, but not at the pace of the runs.
        m_tRetryAt = m_oEnv.steadyNow() + kRetryPause;
        setApplicationTcpWarningState(false);
        debugPrintf("State: Peripheral TCP warning");
      }
      return;
    default:
      return;
  }
}

// The queue's lock is held for the walk; accepting starts again only after it is
// released, as starting joins the old accept thread, which may wait for the lock.
void jComHandlerDeviceTCP::vServeClients(bool checkOnly) {
  ConcurrentQueue<ConnectionDetails>& queue = m_poDevice->connections();
  bool restartAccepting = false;
  {
    RecursiveMutexLock guard(queue.mutex());
    m_eResultCode = E_TCP_OK;
    if (m_bBlockingMode && queue.size() == 0) setApplicationTcpFatalState();
    std::vector<uint8_t> discarded;
    for (auto it = queue.begin(); it != queue.end();) {
      discarded.clear();
      const int32_t read = m_poDevice->s32Read(it->fd(), discarded);
      if (read > 0) {
        ++it;  // what a client sends is dropped, and it gets no text this pass
        continue;
      }
      if (read == 0) {
        const int fd = it->fd();
        if (m_poDevice->eCloseConnection(it->socket) != E_TCP_OK)
          debugPrintf("close of a client socket failed: %s", strerror(errno));
        if (queue.size() >= static_cast<std::size_t>(m_poDevice->connectionLimit()))
          restartAccepting = true;
        if (!m_bBlockingMode) setApplicationTcpWarningState(true);
        debugPrintf("TCP connection CLOSED on (%s:%i)(id:%d)", it->ip.c_str(), it->port, fd);
        it = queue.erase(it);
        continue;
      }
      if (!checkOnly) m_eResultCode = eWriteTo(*it, static_cast<eResult>(-read));
      ++it;
    }
  }
  if (restartAccepting && m_poDevice->eAcceptConnection() != E_TCP_OK)
    debugPrintf("[%s]: accepting could not start again", m_oName.c_str());
}

// A client with nothing to read: it gets the pending bytes. `readError` is the
// read's code (would-block when the client was just quiet).
eResult jComHandlerDeviceTCP::eWriteTo(ConnectionDetails& client, eResult readError) {
  eResult result = m_eResultCode;
  if (readError != E_TCP_WOULD_BLOCK) result = E_TCP_READ;
  int32_t outcome = 0;
  if (m_poPendingData != nullptr && !m_poPendingData->empty()) {
    if (m_bBlockingMode) {
      outcome = m_poDevice->s32Write(client.fd(), *m_poPendingData);
    } else {
      // Without waiting: a client that does not read cannot stall the evaluation.
      outcome = m_poDevice->s32Send(client.fd(), m_poPendingData->data(), m_poPendingData->size());
      if (outcome >= 0 && static_cast<std::size_t>(outcome) < m_poPendingData->size())
        outcome = -E_TCP_WRITE;
    }
  } else if (readError != E_TCP_WOULD_BLOCK) {
    outcome = -static_cast<int32_t>(readError);
  }
  if (bIsWriteFailure(outcome)) result = E_TCP_WRITE;
  if (m_bBlockingMode) {
    if (outcome < 0) setApplicationTcpFatalState();
  } else {
    setApplicationTcpWarningState(result == E_TCP_OK);
  }
  return result;
}
