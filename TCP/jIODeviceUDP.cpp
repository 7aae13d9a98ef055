/*
 * Receives and sends datagrams over three sockets that eStartSocket creates, configures and binds
 * in one go. s32Read polls the two receiving sockets in turn through s32ReadFromSocket, while the
 * write methods choose socket, target and port and end in s32SendTo. The own and the status
 * broadcast address are looked up at each use, with a fallback when the class-wide one is empty.
 * The sockets share one read buffer and one truncation flag, so both describe the latest read
 * alone.
 */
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

// Port and address are stored in network byte order, as bind and sendto expect them.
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

// Looked up anew at each call, so a class-wide address that is set later wins over the fallback
// from then on. A socket already bound keeps its address until eStartSocket runs again.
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
  // A kernel that does not know SO_REUSEPORT answers ENOPROTOOPT, which does not count as a
  // failure here; SO_REUSEADDR is still set below.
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

// Works in passes over the sockets: create, allow broadcast, allow reuse, bind. A failing call
// does not stop the passes, and a code stored later replaces an earlier one.
eResult jIODeviceUDP::eStartSocket() {
  eResult result = E_TCP_OK;
  struct Created {
    UniqueFd* fd;
    const char* failure;
  };
  const Created sockets[] = {{&m_oAnySocket, "m_u32AnySocket socket call failed"},
                             {&m_oReportSocket, "m_u32ReportSocket socket call failed"},
                             {&m_oSpecificSocket, "m_u32SpecificSocket socket call failed"}};
  for (const Created& s : sockets) {
    s.fd->reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.fd->isValid()) {
      debugPrintf("%s", s.failure);
      result = E_TCP_SOCKET_CREATE;
    }
  }

  // Without SO_BROADCAST the kernel refuses a send to a broadcast address, so s32WriteBroadcast
  // depends on this permission being 1.
  if (m_oSettings.u32GetBroadcastPermission() == 1) {
    const int one = 1;
    const Created broadcast[] = {{&m_oAnySocket, "m_u32AnySocket setsockopt failed"},
                                 {&m_oSpecificSocket, "m_u32SpecificSocket setsockopt failed"},
                                 {&m_oReportSocket, "REPORT socket setsockopt failed"}};
    for (const Created& s : broadcast) {
      if (setsockopt(s.fd->get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        debugPrintf("%s", s.failure);
        result = E_TCP_OPEN_MODE;
      }
    }
  }
  // Has to come before the binds below, since address reuse is judged at bind time.
  for (int fd : {m_oAnySocket.get(), m_oSpecificSocket.get(), m_oReportSocket.get()}) {
    const eResult reuse = setReuseOpt(fd);
    if (reuse != E_TCP_OK) result = reuse;
  }

  // The two receiving sockets share this port but not the address: on Linux a socket bound to the
  // broadcast address gets just the datagrams sent to that address, so unicast ones need the
  // specific socket.
  const uint16_t port = m_oSettings.u16GetReceivePort();
  // A socket whose bind failed is closed at once; a failed close changes nothing
  // for the endpoint, which opens all three again after a failure.
  if (m_oAnySocket.isValid() && !bindTo(m_oAnySocket.get(), kLimitedBroadcast, port)) {
    m_oAnySocket.reset();
    debugPrintf("UDP m_u32AnySocket bind failed");
    result = E_TCP_SOCKET_CREATE;
  }
  const std::string ownIp = oOwnIp();
  debugPrintf("Binding status socket to (%s), and the status broadcast IP is (%s)", ownIp.c_str(),
              oStatusBroadcastIp().c_str());
  if (m_oSpecificSocket.isValid() && !bindTo(m_oSpecificSocket.get(), ownIp, port)) {
    m_oSpecificSocket.reset();
    debugPrintf("Error: UDP m_u32SpecificSocket bind failed");
  }
  // Port 0 lets the kernel choose a free port. s32Read does not poll this socket, so no sender has
  // to know the number.
  if (m_oReportSocket.isValid() && !bindTo(m_oReportSocket.get(), ownIp, 0)) {
    m_oReportSocket.reset();
    debugPrintf("Error: UDP Report socket bind failed");
  }
  return result;
}

eResult jIODeviceUDP::eCloseSocket() {
  eResult result = E_TCP_OK;
  // Goes on after a failed close, so that the remaining sockets are closed too.
  for (UniqueFd* fd : {&m_oAnySocket, &m_oSpecificSocket, &m_oReportSocket}) {
    if (eCloseDescriptor(*fd) != E_TCP_OK) result = E_TCP_CLOSE;
  }
  return result;
}

int32_t jIODeviceUDP::s32ReadFromSocket(int fd, std::vector<uint8_t>& out, std::string& ip,
                                        uint16_t& port) {
  // Cleared before the first return, so that a failed or empty read does not leave the flag of an
  // earlier datagram standing.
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
  // An empty datagram, not a closed peer as with TCP; `ip` and `port` stay as they were.
  if (n == 0) return 0;
  ip = inet_ntoa(sender.sin_addr);
  port = ntohs(sender.sin_port);
  // With MSG_TRUNC, n is the real length and can exceed the buffer, so copying n bytes could run
  // past its end. The buffer has 65508 bytes: a datagram of 65507 gives kept = 65507 and no
  // truncation, while a length of 70000 would give kept = 65508 and set the flag.
  const std::size_t kept = std::min(static_cast<std::size_t>(n), m_oReadBuffer.size());
  m_bLastTruncated = (message.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(n) > kept;
  out.insert(out.end(), m_oReadBuffer.begin(), m_oReadBuffer.begin() + static_cast<std::ptrdiff_t>(kept));
  return static_cast<int32_t>(kept);
}

int32_t jIODeviceUDP::s32Read(std::vector<uint8_t>& out, std::string& ip, uint16_t& port) {
  // A socket whose bind failed stays closed until the next open: it is skipped.
  int32_t n = -E_TCP_WOULD_BLOCK;
  // The any socket has priority: the specific one is tried when the first gave no bytes, and its
  // result then replaces the first one's, error codes included. One call yields at most one
  // datagram, so a caller repeats it to empty both sockets.
  if (m_oAnySocket.isValid()) {
    n = s32ReadFromSocket(m_oAnySocket.get(), out, ip, port);
    if (n > 0) return n;
  }
  if (m_oSpecificSocket.isValid()) n = s32ReadFromSocket(m_oSpecificSocket.get(), out, ip, port);
  return n;
}

// Sends one datagram and logs `failure` on an error. A descriptor of -1, left by a socket that did
// not open or bind, makes sendto fail and ends as -E_TCP_WRITE too.
int32_t jIODeviceUDP::s32SendTo(int fd, const uint8_t* data, std::size_t length, const std::string& ip,
                                uint16_t port, const char* failure) {
  const sockaddr_in address = addressOf(ip, port);
  const ssize_t n = sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (n < 0) {
    // Kept at once, because the calls that follow may change errno.
    const int error = errno;
    debugPrintf("%s: %i, with errno: %i, error: %s", failure, static_cast<int>(n), error, strerror(error));
    return -E_TCP_WRITE;
  }
  return static_cast<int32_t>(n);
}

int32_t jIODeviceUDP::s32Write(const uint8_t* data, std::size_t length) {
  const std::string& ip = m_oSettings.oGetDestinationIP();
  const int32_t n = s32SendTo(m_oSpecificSocket.get(), data, length, ip, kReplyPort,
                              "sendto failed");
  debugPrintf("UDP TxData unicast: (%s:%i)", ip.c_str(), kReplyPort);
  return n;
}

int32_t jIODeviceUDP::s32WriteBroadcast(const uint8_t* data, std::size_t length) {
  // This stays in the settings, so a following s32Write also goes to the broadcast address until
  // the destination is set again.
  m_oSettings.vSetDestinationIP(kLimitedBroadcast);
  return s32SendTo(m_oSpecificSocket.get(), data, length, kLimitedBroadcast,
                   m_oSettings.u16GetDestinationPort(),
                   "sendto general broadcast failed");
}

int32_t jIODeviceUDP::s32WriteReport(const std::vector<uint8_t>& data, const std::string& ip) {
  // The addresses are compared as text, so the own address is recognised just when it is written
  // the same way as in oOwnIp().
  const std::string target = ip == oOwnIp() ? std::string(kLoopback) : ip;
  return s32SendTo(m_oReportSocket.get(), data.data(), data.size(), target,
                   m_oSettings.u16GetDestinationPort(),
                   "sendto report broadcast failed");
}

int32_t jIODeviceUDP::s32WriteStatusBroadcast(const std::string& text) {
  // The text goes out without a terminating zero, as size() does not count it.
  return s32SendTo(m_oSpecificSocket.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                   oStatusBroadcastIp(), m_oSettings.u16GetDestinationPort(),
                   "sendto StatusSocket broadcast failed");
}
