#include "environment/ReportInfo.h"

#include <cstring>

void cReportInfo::convertIpAddrDstToString() {
  uint8_t bytes[4];
  std::memcpy(bytes, &m_u32IpAddrDst, sizeof bytes);
  m_strIpAddrDst = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                   std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}
