// Test tool: the whole process as `core` builds it, with the browser half's request
// handler served on 127.0.0.1:<port> (first argument after "--vis-port", default
// 18080) in frames of a little-endian u32 length and that many bytes, each way.
// It stands in for the web server's visualization endpoint; not installed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "runtime/MainLoop.h"
#include "runtime/Shutdown.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

// Set by main once shutdownProcess has returned; the accept loop reads it between polls.
std::atomic<bool> g_bStop{false};

// recv may deliver fewer bytes than asked, so this loops until the buffer is full. End of stream
// or an error gives false, with the buffer perhaps partly filled; length 0 succeeds without
// touching the socket.
bool readAll(int fd, void* buffer, size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t n = ::recv(fd, p, length, 0);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* buffer, size_t length) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (length > 0) {
    // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by default
    // end the whole process.
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Answers one frame at a time, in order, until a read or write fails. It leaves fd open: serve
// closes it after the join, so its shutdown call cannot hit a reused descriptor number.
void serveConnection(int fd, WebVisualization::VisualizationARMImpl& browser) {
  constexpr uint32_t kMaxBody = 16u << 20;
  for (;;) {
    uint8_t header[4];
    if (!readAll(fd, header, sizeof header)) break;
    // Bytes 2, 1, 0, 0 give 258. The top byte is widened first because 0x80 shifted by 24 does not
    // fit a signed int.
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    // Tested before the allocation, so a bogus length cannot claim gigabytes; the connection ends
    // without a reply.
    if (length > kMaxBody) break;
    std::vector<uint8_t> body(length);
    if (!readAll(fd, body.data(), body.size())) break;
    const std::vector<uint8_t> reply = browser.processWebRequest(body);
    const uint32_t n = static_cast<uint32_t>(reply.size());
    const uint8_t out[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    if (!writeAll(fd, out, sizeof out) || !writeAll(fd, reply.data(), reply.size())) break;
  }
}

void serve(int listener, WebVisualization::VisualizationARMImpl& browser) {
  std::vector<std::pair<int, std::thread>> connections;
  while (!g_bStop.load()) {
    pollfd pfd{listener, POLLIN, 0};
    // The 100 ms limit lets the loop see the stop flag even when no client connects.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) connections.emplace_back(fd, std::thread(serveConnection, fd, std::ref(browser)));
  }
  for (auto& c : connections) {
    ::shutdown(c.first, SHUT_RDWR);  // ends a read that waits for a next request
    c.second.join();
    ::close(c.first);
  }
}

int listenOn(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 18080;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vis-port") == 0 && i + 1 < argc) {
      port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else {
      // All other arguments go on to Startup in their order, as does a final "--vis-port" without
      // a value.
      args.push_back(argv[i]);
    }
  }
  // Keeps the null terminator argv has; the count passed below leaves it out.
  args.push_back(nullptr);
  Startup startup(static_cast<int>(args.size()) - 1, args.data());
  startup.run();
  const int listener = listenOn(port);
  if (listener < 0) {
    std::perror("vishost: listen");
    return 1;
  }
  std::printf("vishost: serving on port %u\n", static_cast<unsigned>(port));
  // Into a pipe stdout is normally block-buffered, so a script waiting for this line would not see
  // it yet.
  std::fflush(stdout);
  std::thread server(serve, listener, std::ref(startup.browserHalf()));
  MainLoop().run();
  // The command thread's stop ends every request still waiting for it.
  shutdownProcess(startup.threads());
  g_bStop.store(true);
  // serve polls the listener and its connection threads use the browser half, so both must outlive
  // this join.
  server.join();
  ::close(listener);
  return 0;
}
