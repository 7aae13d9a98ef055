/*
 * Writes the evaluation's result text to TCP clients through a server object that is configured
 * late. The setters only mark a change; the next runStateMachine applies it and then, if the
 * output is active, sends the pending text. A refused port swaps the server for a fresh one and
 * turns every send pass into an error until an allowed port is set.
 */
#include "evaluation/TcpIpcDirectSender.h"

#include <atomic>
#include <vector>

#include "TCP/jComHandlerDeviceTCP.h"
#include "utils/Debug.h"
#include "utils/Mutex.h"

namespace {

// Ports of the device's own endpoints: the read-only port, the web server, and
// the UDP state, request and reply ports.
constexpr int kDevicePorts[] = {32005, 8080, 32002, 32003, 32004};

Mutex g_ipMutex;
std::string g_sIpToConnect GUARDED_BY(g_ipMutex);
std::atomic<int> g_s32CommandPort{32001};

// Returns a copy, so the mutex is not held while a server is set up with it.
std::string ipToConnect() {
  MutexLock lock(g_ipMutex);
  return g_sIpToConnect;
}

std::unique_ptr<jComHandlerDeviceTCP> makeServer(Env& env) {
  auto server = std::make_unique<jComHandlerDeviceTCP>(E_THREAD_RUN_ENGINE, env);
  server->vSetIPToConnect(ipToConnect());
  return server;
}

}  // namespace

void TcpIpcDirectSender::setIpToConnect(const std::string& ip) {
  MutexLock lock(g_ipMutex);
  g_sIpToConnect = ip;
}

void TcpIpcDirectSender::setCommandPort(int port) { g_s32CommandPort.store(port); }

bool TcpIpcDirectSender::bIsOutputPortAllowed(int port) {
  // With the command port at its initial value, 32001 fails here, 8080 fails in the loop below and
  // 65535 passes.
  if (port <= 0 || port > 65535 || port == g_s32CommandPort.load()) return false;
  for (int own : kDevicePorts) {
    if (port == own) return false;
  }
  return true;
}

TcpIpcDirectSender::TcpIpcDirectSender(Env& env) : m_oEnv(env), m_poServer(makeServer(env)) {}

TcpIpcDirectSender::~TcpIpcDirectSender() = default;

std::size_t TcpIpcDirectSender::clientCount() const { return m_poServer->clientCount(); }

void TcpIpcDirectSender::runStateMachine() {
  if (m_bChanged) {
    onConfigChanged();
  }
  if (m_bActive) sendDataImpl();
}

void TcpIpcDirectSender::checkConnections() { m_poServer->eStateMachine(true); }

void TcpIpcDirectSender::onConfigChanged() {
  m_bChanged = false;
  const bool refused = !bIsOutputPortAllowed(m_s32Port);
  if (refused) {
    // Logs only the first of several refusals in a row; an allowed port arms the message again.
    if (!m_bPortRefused) {
      debugPrintf("Error: TCP output port (%d) refused: the device uses it or it is no port",
                  m_s32Port);
    }
    m_bPortRefused = true;
    // A server on an earlier port goes with its clients.
    m_poServer = makeServer(m_oEnv);
    return;
  }
  m_bPortRefused = false;
  // An inactive output gets a connection limit of 0.
  m_poServer->vSetConnections(m_bActive ? m_s32Connections : 0);
  m_poServer->vSetTcpPort(static_cast<uint16_t>(m_s32Port));
  m_poServer->vSetBlockingMode(m_bBlockingMode);
  if (m_bActive && m_bFirstTime) {
    m_poServer->eStateMachine(false);
    m_poServer->eStateMachine(false);
  }
}

void TcpIpcDirectSender::sendDataImpl() {
  if (m_bPortRefused) {
    m_s32ErrorCode = kErrorCode;
    setApplicationTcpWarningState(false);
    return;
  }
  // Without text the error code of the last pass stays as it was.
  if (m_oPending.empty()) return;
  m_poServer->vSetPendingData(&m_oPending);
  m_poServer->eStateMachine(false);
  // The server holds the text only during this pass, so checkConnections steps it without any.
  m_poServer->vSetPendingData(nullptr);
  // Only this one bit counts: a result of 0x1003 gives 1114, 0x0003 gives 0.
  m_s32ErrorCode = (m_poServer->errorResult() & 0x1000) != 0 ? kErrorCode : 0;
}
