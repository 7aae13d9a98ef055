/*
 * Keeps the destination's address text and port, and rebuilds the whole socket address from both
 * after each change, so the setters may be called in either order.
 */
#include "TCP/jIODeviceSettingsUDP.h"

#include <arpa/inet.h>

jIODeviceSettingsUDP::jIODeviceSettingsUDP() { vRebuildDestination(); }

void jIODeviceSettingsUDP::vSetDestinationIP(const std::string& ip) {
  m_oDestinationIP = ip;
  vRebuildDestination();
}

void jIODeviceSettingsUDP::vSetDestinationPort(uint16_t port) {
  m_u16DestinationPort = port;
  vRebuildDestination();
}

void jIODeviceSettingsUDP::vRebuildDestination() {
  m_stDestination = sockaddr_in{};
  m_stDestination.sin_family = AF_INET;
  m_stDestination.sin_port = htons(m_u16DestinationPort);
  m_stDestination.sin_addr.s_addr = inet_addr(m_oDestinationIP.c_str());
}
