/*
 * Opens an IPv4 datagram socket, binds it on construction, and then exchanges whole datagrams as
 * strings. A failed bind is only recorded, so a test asks bound() before it relies on the address.
 * The port is read back from the socket itself, so a test may bind to port 0 and learn which one
 * the system picked.
 */
#pragma once
// A loopback UDP socket for the endpoint tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

class UdpTestSocket {
 public:
  UdpTestSocket(const std::string& ip, uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    // Without this option the system refuses a send to a broadcast address.
    setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Must be set before bind, which is when address reuse is decided.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = addressOf(ip, port);
    m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    setTimeout(std::chrono::milliseconds(3000));
  }
  ~UdpTestSocket() { close(m_fd); }
  UdpTestSocket(const UdpTestSocket&) = delete;
  UdpTestSocket& operator=(const UdpTestSocket&) = delete;

  bool bound() const { return m_bound; }
  void setTimeout(std::chrono::milliseconds timeout) {
    // 1500 ms becomes 1 s and 500000 us. A time-out of zero means no limit, so receive would then
    // block until a datagram comes.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  void sendTo(const std::string& ip, uint16_t port, const std::string& bytes) {
    const sockaddr_in address = addressOf(ip, port);
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // The next datagram, or empty after the time-out.
  std::string receive(std::string* fromIp = nullptr, uint16_t* fromPort = nullptr) {
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    char buffer[65536];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0) return std::string();
    if (fromIp) *fromIp = inet_ntoa(sender.sin_addr);
    if (fromPort) *fromPort = ntohs(sender.sin_port);
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  uint16_t port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

 private:
  static sockaddr_in addressOf(const std::string& ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(ip.c_str());
    return address;
  }
  int m_fd = -1;
  bool m_bound = false;
};
