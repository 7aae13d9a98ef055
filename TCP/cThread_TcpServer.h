#pragma once
// The worker thread of a TCP command server.

#include <cstdint>
#include <memory>
#include <string>

#include "TCP/jComHandlerTCP.h"
#include "runtime/IRunnable.h"

class Channel;

class cThread_TcpServer : public IRunnable {
 public:
  // `onDisconnection` runs on this thread when a client went away or the server's
  // socket failed (the process stops report streaming, which a client started).
  cThread_TcpServer(std::shared_ptr<Channel> channel, EnumThreadID id, int connectionLimit,
                    jComHandlerTCP::DisconnectionCallback onDisconnection, Env& env,
                    NoticeSlots* notices = nullptr);

  // Before the thread starts.
  void setTcpPort(uint16_t port) { m_u16TcpPort = port; }
  uint16_t getTcpPort() const { return m_u16TcpPort; }
  void setIPToConnect(const std::string& ip) { m_oIpToConnect = ip; }

  void setup() override;
  void loop() override;
  void done() override;
  // Any thread: ends the endpoint's pause so that the thread can be joined.
  void onCloseEvent() override { m_oHandler.vStop(); }

 private:
  const EnumThreadID m_eThreadId;  // for the log lines; the base has E_THREAD_UNKNOWN
  uint16_t m_u16TcpPort = 0;
  std::string m_oIpToConnect;
  jComHandlerTCP m_oHandler;
};
