/*
 * Drives a TCP command endpoint from a worker thread: setup hands the stored address and port to
 * the handler, then each loop pass makes one call into its state machine.
 */
#include "TCP/cThread_TcpServer.h"

#include "utils/Debug.h"

cThread_TcpServer::cThread_TcpServer(std::shared_ptr<Channel> channel, EnumThreadID id,
                                     int connectionLimit,
                                     jComHandlerTCP::DisconnectionCallback onDisconnection, Env& env,
                                     NoticeSlots* notices)
    : IRunnable(E_THREAD_UNKNOWN),
      m_eThreadId(id),
      m_oHandler(std::move(channel), id, onDisconnection, connectionLimit, env, notices) {}

void cThread_TcpServer::setup() {
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_eThreadId));
  // The setters only fill this object's fields; this is where the handler gets them, so later
  // changes would not reach it.
  m_oHandler.eSetIPToConnect(m_oIpToConnect);
  m_oHandler.eSetTcpPort(m_u16TcpPort);
}

void cThread_TcpServer::loop() { m_oHandler.eStateMachine(); }

void cThread_TcpServer::done() {
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_eThreadId));
}
