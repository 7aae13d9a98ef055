#pragma once
// The receiver of the status report and the device's identity as the report names it.

#include <cstdint>
#include <string>

class cReportInfo {
 public:
  // m_strIpAddrDst := the bytes of m_u32IpAddrDst in memory order, dotted.
  void convertIpAddrDstToString();

  std::string m_strEthAddrSrc;  // ETHADDR_SRC, the environment's ethaddr
  std::string m_strDeviceName;  // DEVICENAME
  std::string m_strIpAddrSrc;   // IPADDR_SRC
  std::string m_strIpAddrDst;   // IPADDR_DST, kept equal to m_u32IpAddrDst
  uint32_t m_u32IpAddrDst = 0;  // network byte order
};
