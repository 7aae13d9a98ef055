#pragma once
// The UDP endpoint's class-wide addresses: the device's own address (which its
// sockets bind to), where device-state datagrams go, and the broadcast addresses
// found on the interfaces. Written once at start-up, before the UDP thread runs;
// the endpoint's settings class derives from this to share them.

#include <mutex>
#include <set>
#include <string>

#include "utils/Mutex.h"

class UdpAddresses {
 public:
  // Any thread.
  static void vSetStatusSourceIP(const std::string& ip);
  static std::string oGetStatusSourceIP();
  static void vSetStatusBroadcastIP(const std::string& ip);
  static std::string oGetStatusBroadcastIP();
  // Logs the set, then stores it.
  static void vSetBroadcastAddresses(const std::set<std::string>& addresses);
  static std::set<std::string> oGetBroadcastAddresses();

 private:
  static Mutex s_oMutex;
  static std::string m_oStatusSourceIP GUARDED_BY(s_oMutex);
  static std::string m_oStatusBroadcastIP GUARDED_BY(s_oMutex);
  static std::set<std::string> broadcastAddresses GUARDED_BY(s_oMutex);
};
