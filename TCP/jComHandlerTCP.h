#pragma once
// A TCP command server: accepts clients through its socket device, runs one step
// of every connection per pass, hands each reply to the connection it is for and a
// copy of each unsolicited notice to every other one.
//
// Run by the server's thread only; the device's accept thread shares the queue.

#include <map>
#include <memory>
#include <string>

#include "TCP/jComHandlerBase.h"
#include "TCP/jComHandlerConnection.h"
#include "TCP/jIODeviceTCP.h"

class Channel;

class jComHandlerTCP : public jComHandlerBase {
 public:
  using DisconnectionCallback = void (*)();

  jComHandlerTCP(std::shared_ptr<Channel> channel, EnumThreadID id, DisconnectionCallback callback,
                 int connectionLimit);
  ~jComHandlerTCP() override;

  eResult eSetTcpPort(uint16_t port);
  eResult eSetIPToConnect(const std::string& ip);
  // One pass, including its pause.
  void eStateMachine();

  static bool isProjectChangedMessage(const MessagePtr& message);
  static bool isDeviceDisconnectedMessage(const MessagePtr& message);
  // A copy of the notice for the connection unless the notice came from it.
  void notifyClients(jComHandlerConnection& connection, const MessagePtr& notice);

  jIODeviceTCP& device() { return m_oDevice; }
  std::size_t connectionCount() const { return m_oConnections.size(); }

 private:
  bool bWalkConnections();
  void vDropUntakenOutput();
  bool bSleepsAfter() const;

  std::shared_ptr<Channel> m_poChannel;
  jIODeviceTCP m_oDevice;
  std::string m_oIpToConnect;
  DisconnectionCallback m_pfnOnDisconnection;
  std::map<int, std::shared_ptr<jComHandlerConnection>> m_oConnections;  // by socket
};
