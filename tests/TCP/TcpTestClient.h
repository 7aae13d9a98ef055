#pragma once
// A blocking loopback client for the endpoint tests: sends bytes and reads whole
// protocol replies (header plus DATALEN bytes).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/tavo/TavoHeader.h"

class TcpTestClient {
 public:
  // Retries until the port accepts or `attempts` connects failed; from the local
  // port `from` when given (as a client that reuses another's port).
  explicit TcpTestClient(uint16_t port, int attempts = 200, uint16_t from = 0) {
    for (int i = 0; i < attempts && m_fd < 0; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      if (from != 0) {
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(from);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
      }
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        m_fd = fd;
      } else {
        m_error = errno;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (m_fd >= 0) {
      const int one = 1;
      setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setReceiveTimeout(std::chrono::milliseconds(3000));
    }
  }
  ~TcpTestClient() { closeNow(); }
  TcpTestClient(const TcpTestClient&) = delete;
  TcpTestClient& operator=(const TcpTestClient&) = delete;

  bool connected() const { return m_fd >= 0; }
  int error() const { return m_error; }
  void closeNow() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  // Leaves with a reset instead of an orderly close.
  void resetNow() {
    const linger abort{1, 0};
    if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    closeNow();
  }
  // Sends the end of stream but keeps reading.
  void shutdownSending() {
    if (m_fd >= 0) shutdown(m_fd, SHUT_WR);
  }
  void setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  bool sendText(const std::string& bytes) {
    return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // One reply: its header text and payload; empty when none came in time.
  std::string readReply() {
    while (true) {
      TavoHeader header;
      if (header.fromString(m_buffer) == 0) {
        unsigned length = 0;
        header.getAttribute("DATALEN", length);
        const std::size_t total = header.size() + length;
        if (m_buffer.size() >= total) {
          std::string reply = m_buffer.substr(0, total);
          m_buffer.erase(0, total);
          return reply;
        }
      }
      char chunk[65536];
      const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::string();
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The next `size` raw bytes, or fewer when the receive time-out ends the wait.
  std::string receiveBytes(std::size_t size) {
    std::string out;
    char chunk[65536];
    while (out.size() < size) {
      const ssize_t n = recv(m_fd, chunk, std::min(sizeof chunk, size - out.size()), 0);
      if (n <= 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
  }

  // True when the device closed the connection (after any bytes still in flight).
  bool closedByPeer() {
    char chunk[65536];
    while (true) {
      const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

  uint16_t localPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

 private:
  int m_fd = -1;
  int m_error = 0;
  std::string m_buffer;
};

inline std::string attributeOf(const std::string& reply, const char* name) {
  TavoHeader header;
  std::string value;
  if (header.fromString(reply) != 0 || header.getAttribute(name, value) != TavoHeader::kFound)
    return "<absent>";
  return value;
}
