/*
 * Stores the UDP addresses in static members behind one mutex. Setters copy the value in and
 * getters return a copy, so callers never hold a reference into the shared state. Each call locks
 * separately: two getters in a row may see values from different moments.
 */
#include "TCP/UdpAddresses.h"

#include "utils/Debug.h"
#include "utils/Mutex.h"

Mutex UdpAddresses::s_oMutex;
std::string UdpAddresses::m_oStatusSourceIP;
std::string UdpAddresses::m_oStatusBroadcastIP;
std::set<std::string> UdpAddresses::broadcastAddresses;

void UdpAddresses::vSetStatusSourceIP(const std::string& ip) {
  MutexLock lock(s_oMutex);
  m_oStatusSourceIP = ip;
}

std::string UdpAddresses::oGetStatusSourceIP() {
  MutexLock lock(s_oMutex);
  return m_oStatusSourceIP;
}

void UdpAddresses::vSetStatusBroadcastIP(const std::string& ip) {
  MutexLock lock(s_oMutex);
  m_oStatusBroadcastIP = ip;
}

std::string UdpAddresses::oGetStatusBroadcastIP() {
  MutexLock lock(s_oMutex);
  return m_oStatusBroadcastIP;
}

void UdpAddresses::vSetBroadcastAddresses(const std::set<std::string>& addresses) {
  std::string listed;
  for (const std::string& address : addresses) listed += "(" + address + ") ";
  debugPrintf("Set broadcast addresses: %s", listed.c_str());
  // Taken after the logging, so the mutex is held only for the copy.
  MutexLock lock(s_oMutex);
  broadcastAddresses = addresses;
}

std::set<std::string> UdpAddresses::oGetBroadcastAddresses() {
  MutexLock lock(s_oMutex);
  return broadcastAddresses;
}
