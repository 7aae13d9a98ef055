#include "TCP/jIODeviceUDP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "utils/Debug.h"

namespace {

const char kLimitedBroadcast[] = "255.255.255.255";
const char kLoopback[] = "127.0.0.1";

sockaddr_in addressOf(const std::string& ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = inet_addr(ip.c_str());
  return address;
}

bool bindTo(int fd, const std::string& ip, uint16_t port) {
  const sockaddr_in address = addressOf(ip, port);
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

jIODeviceUDP::jIODeviceUDP() : m_oReadBuffer(kReadBufferSize) {}

jIODeviceUDP::~jIODeviceUDP() { eClose(); }

eResult jIODeviceUDP::eOpen(eOpenModeFlag mode) {
  if (!bIsValidMode(mode)) return E_TCP_OPEN_MODE;
  return jIODeviceBase::eOpen(mode);
}

eResult jIODeviceUDP::eClose() {
  const eResult result = eCloseSocket();
  jIODeviceBase::eClose();
  return result;
}

void jIODeviceUDP::vSetFallbackAddresses(const std::string& ownIp,
                                         const std::string& statusBroadcastIp) {
  m_oFallbackOwnIp = ownIp;
  m_oFallbackStatusBroadcastIp = statusBroadcastIp;
}

std::string jIODeviceUDP::oOwnIp() const {
  const std::string ip = jIODeviceSettingsUDP::oGetStatusSourceIP();
  return ip.empty() ? m_oFallbackOwnIp : ip;
}

std::string jIODeviceUDP::oStatusBroadcastIp() const {
  const std::string ip = jIODeviceSettingsUDP::oGetStatusBroadcastIP();
  return ip.empty() ? m_oFallbackStatusBroadcastIp : ip;
}

eResult jIODeviceUDP::setReuseOpt(int fd) {
  eResult result = E_TCP_OK;
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 && errno != ENOPROTOOPT) {
    debugPrintf("Error (%d): (%s)", errno, strerror(errno));
    debugPrintf("setReuseOpt setsockopt SO_REUSEPORT failed");
    result = E_TCP_OPEN_MODE;
  }
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    debugPrintf("Error (%d): (%s)", errno, strerror(errno));
    debugPrintf("setReuseOpt setsockopt SO_REUSEADDR failed");
    result = E_TCP_OPEN_MODE;
  }
  return result;
}

eResult jIODeviceUDP::eStartSocket() {
  eResult result = E_TCP_OK;
  struct Created {
    int* fd;
    const char* failure;
  };
  const Created sockets[] = {{&m_s32AnySocket, "m_u32AnySocket socket call failed"},
                             {&m_s32ReportSocket, "m_u32ReportSocket socket call failed"},
                             {&m_s32SpecificSocket, "m_u32SpecificSocket socket call failed"}};
  for (const Created& s : sockets) {
    *s.fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (*s.fd < 0) {
      *s.fd = -1;
      debugPrintf("%s", s.failure);
      result = E_TCP_SOCKET_CREATE;
    }
  }

  if (m_oSettings.u32GetBroadcastPermission() == 1) {
    const int one = 1;
    const Created broadcast[] = {{&m_s32AnySocket, "m_u32AnySocket setsockopt failed"},
                                 {&m_s32SpecificSocket, "m_u32SpecificSocket setsockopt failed"},
                                 {&m_s32ReportSocket, "REPORT socket setsockopt failed"}};
    for (const Created& s : broadcast) {
      if (setsockopt(*s.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        debugPrintf("%s", s.failure);
        result = E_TCP_OPEN_MODE;
      }
    }
  }
  for (int fd : {m_s32AnySocket, m_s32SpecificSocket, m_s32ReportSocket}) {
    const eResult reuse = setReuseOpt(fd);
    if (reuse != E_TCP_OK) result = reuse;
  }

  const uint16_t port = m_oSettings.u16GetReceivePort();
  if (m_s32AnySocket != -1 && !bindTo(m_s32AnySocket, kLimitedBroadcast, port)) {
    checkCloseSocket(m_s32AnySocket);
    debugPrintf("UDP m_u32AnySocket bind failed");
    result = E_TCP_SOCKET_CREATE;
  }
  const std::string ownIp = oOwnIp();
  debugPrintf("Binding status socket to (%s), and the status broadcast IP is (%s)", ownIp.c_str(),
              oStatusBroadcastIp().c_str());
  if (m_s32SpecificSocket != -1 && !bindTo(m_s32SpecificSocket, ownIp, port)) {
    checkCloseSocket(m_s32SpecificSocket);
    debugPrintf("Error: UDP m_u32SpecificSocket bind failed");
  }
  if (m_s32ReportSocket != -1 && !bindTo(m_s32ReportSocket, ownIp, 0)) {
    checkCloseSocket(m_s32ReportSocket);
    debugPrintf("Error: UDP Report socket bind failed");
  }
  return result;
}

eResult jIODeviceUDP::checkCloseSocket(int& fd) {
  if (fd == -1) return E_TCP_OK;
  const int rc = close(fd);
  fd = -1;
  return rc == 0 ? E_TCP_OK : E_TCP_CLOSE;
}

eResult jIODeviceUDP::eCloseSocket() {
  eResult result = E_TCP_OK;
  for (int* fd : {&m_s32AnySocket, &m_s32SpecificSocket, &m_s32ReportSocket}) {
    if (checkCloseSocket(*fd) != E_TCP_OK) result = E_TCP_CLOSE;
  }
  return result;
}

int32_t jIODeviceUDP::s32ReadFromSocket(int fd, std::vector<uint8_t>& out, std::string& ip,
                                        uint16_t& port) {
  m_bLastTruncated = false;
  if (fd == -1) return -E_TCP_SOCKET;
  sockaddr_in sender{};
  iovec buffer{m_oReadBuffer.data(), m_oReadBuffer.size()};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  ssize_t n;
  do {
    // MSG_TRUNC: the datagram's real length, so that a cut one is seen as cut.
    n = recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -E_TCP_WOULD_BLOCK : -E_TCP_READ;
  if (n == 0) return 0;
  ip = inet_ntoa(sender.sin_addr);
  port = ntohs(sender.sin_port);
  const std::size_t kept = std::min(static_cast<std::size_t>(n), m_oReadBuffer.size());
  m_bLastTruncated = (message.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(n) > kept;
  out.insert(out.end(), m_oReadBuffer.begin(), m_oReadBuffer.begin() + static_cast<std::ptrdiff_t>(kept));
  return static_cast<int32_t>(kept);
}

int32_t jIODeviceUDP::s32Read(std::vector<uint8_t>& out, std::string& ip, uint16_t& port) {
  // A socket whose bind failed stays closed until the next open: it is skipped.
  int32_t n = -E_TCP_WOULD_BLOCK;
  if (m_s32AnySocket != -1) {
    n = s32ReadFromSocket(m_s32AnySocket, out, ip, port);
    if (n > 0) return n;
  }
  if (m_s32SpecificSocket != -1) n = s32ReadFromSocket(m_s32SpecificSocket, out, ip, port);
  return n;
}

int32_t jIODeviceUDP::s32SendTo(int fd, const uint8_t* data, std::size_t length, const std::string& ip,
                                uint16_t port, const char* failure) {
  const sockaddr_in address = addressOf(ip, port);
  const ssize_t n = sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (n < 0) {
    const int error = errno;
    debugPrintf("%s: %i, with errno: %i, error: %s", failure, static_cast<int>(n), error, strerror(error));
    return -E_TCP_WRITE;
  }
  return static_cast<int32_t>(n);
}

int32_t jIODeviceUDP::s32Write(const uint8_t* data, std::size_t length) {
  const std::string& ip = m_oSettings.oGetDestinationIP();
  const int32_t n = s32SendTo(m_s32SpecificSocket, data, length, ip, kReplyPort,
                              "sendto failed");
  debugPrintf("UDP TxData unicast: (%s:%i)", ip.c_str(), kReplyPort);
  return n;
}

int32_t jIODeviceUDP::s32WriteBroadcast(const uint8_t* data, std::size_t length) {
  m_oSettings.vSetDestinationIP(kLimitedBroadcast);
  return s32SendTo(m_s32SpecificSocket, data, length, kLimitedBroadcast,
                   m_oSettings.u16GetDestinationPort(),
                   "sendto general broadcast failed");
}

int32_t jIODeviceUDP::s32WriteReport(const std::vector<uint8_t>& data, const std::string& ip) {
  const std::string target = ip == oOwnIp() ? std::string(kLoopback) : ip;
  return s32SendTo(m_s32ReportSocket, data.data(), data.size(), target,
                   m_oSettings.u16GetDestinationPort(),
                   "sendto report broadcast failed");
}

int32_t jIODeviceUDP::s32WriteStatusBroadcast(const std::string& text) {
  return s32SendTo(m_s32SpecificSocket, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                   oStatusBroadcastIp(), m_oSettings.u16GetDestinationPort(),
                   "sendto StatusSocket broadcast failed");
}
