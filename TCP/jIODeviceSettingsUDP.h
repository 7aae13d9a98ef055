#pragma once
// Settings of the UDP socket device: where it listens and where it sends. The
// class-wide addresses (own address, status broadcast address) come from
// UdpAddresses and are written once at start-up.

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "TCP/UdpAddresses.h"

class jIODeviceSettingsUDP : public UdpAddresses {
 public:
  jIODeviceSettingsUDP();

  // Each rebuilds the destination socket address.
  void vSetDestinationIP(const std::string& ip);
  void vSetDestinationPort(uint16_t port);
  const std::string& oGetDestinationIP() const { return m_oDestinationIP; }
  const sockaddr_in& stGetDestinationIP() const { return m_stDestination; }
  uint16_t u16GetDestinationPort() const { return m_u16DestinationPort; }

  void vSetReceivePort(uint16_t port) { m_u16ReceivePort = port; }
  uint16_t u16GetReceivePort() const { return m_u16ReceivePort; }
  void vSetBroadcastPermission(uint32_t permission) { m_u32BroadcastPermission = permission; }
  uint32_t u32GetBroadcastPermission() const { return m_u32BroadcastPermission; }

 private:
  void vRebuildDestination();

  std::string m_oDestinationIP;
  uint16_t m_u16ReceivePort = 0;
  uint16_t m_u16DestinationPort = 0;
  sockaddr_in m_stDestination{};
  uint32_t m_u32BroadcastPermission = 0;  // 1 = SO_BROADCAST on the sockets
};
