/*
 * Reads the address and the command port from the environment and starts three network threads:
 * two TCP servers that differ in thread id, client count and port, and one UDP endpoint. Each gets
 * its own channel from g_exchange, so nothing starts without the exchange. The environment lock is
 * held just for single accesses, not while threads are created.
 */
#include "app/ProtocolEndpoints.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "TCP/EndpointSettings.h"
#include "TCP/cThread_TcpServer.h"
#include "TCP/cThread_UDP.h"
#include "evaluation/TcpIpcDirectSender.h"
#include "environment/EnvLockGuard.h"
#include "environment/ReportLock.h"
#include "runtime/ThreadManager.h"
#include "utils/Debug.h"

namespace {

constexpr uint16_t kReadOnlyPort = 32005;
constexpr int kCommandPortClients = 1;
constexpr int kReadOnlyPortClients = 5;

std::string envValue(const char* key) {
  EnvLockGuard lock(g_oEnvEntry);
  return g_oEnvEntry.getValueByName(key);
}

// A client went away, or the server's socket failed: report streaming, which a
// client started, stops.
void stopReportStreaming() {
  // The flag is tested and cleared under one lock, so the message appears just when streaming was
  // on.
  ReportLock lock;
  if (g_oReport.m_bEnabled) {
    g_oReport.m_bEnabled = false;
    debugPrintf("Stopping UDP report streaming due to TCP Error/Disconnected state.");
  }
}

void startTcpServer(ThreadManager& threads, EnumThreadID id, int clients, const std::string& ip,
                    uint16_t port, Env& env, NoticeSlots& notices) {
  auto server = std::make_shared<cThread_TcpServer>(createBoostChannel(g_exchange, id), id, clients,
                                                    &stopReportStreaming, env, &notices);
  // Address and port are set before createThread, because the server may use them as soon as it
  // runs.
  server->setIPToConnect(ip);
  server->setTcpPort(port);
  threads.createThread(server, 0);
}

}  // namespace

void startProtocolEndpoints(ThreadManager& threads, const EndpointSettingReader& settings, Env& env,
                            NoticeSlots& notices) {
  if (!g_exchange) {
    debugPrintf("[Error] protocol endpoints not started: no exchange");
    return;
  }
  const std::string ip = envValue("ipaddr");
  const long port = std::strtol(envValue("tcp_port").c_str(), nullptr, 10);
  startTcpServer(threads, E_THREAD_TCP, kCommandPortClients, ip, static_cast<uint16_t>(port), env,
                 notices);
  {
    // The port is published before its server starts, and the block releases the lock first, since
    // a new thread may want the environment at once.
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setValue("tcp_ro_port", std::to_string(kReadOnlyPort));
  }
  startTcpServer(threads, E_THREAD_TCP_MULTI, kReadOnlyPortClients, ip, kReadOnlyPort, env, notices);
  threads.createThread(std::make_shared<cThread_UDP>(createBoostChannel(g_exchange, E_THREAD_UDP),
                                                     E_THREAD_UDP, settings, env),
                       0);
}

void setResultOutputAddress() {
  // Takes the same two variables as the command server, so the refused port matches the one given
  // to that server; a later change of them needs another call.
  TcpIpcDirectSender::setIpToConnect(envValue("ipaddr"));
  TcpIpcDirectSender::setCommandPort(
      static_cast<int>(std::strtol(envValue("tcp_port").c_str(), nullptr, 10)));
}
