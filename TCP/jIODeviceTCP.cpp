/*
 * Opens, binds and listens on a TCP port, hands the listening socket to an accept thread, and
 * moves bytes on the client sockets which that thread queues. eAcceptConnection is the hub: it
 * stops a running thread, makes a socket through eCreateSocket when the device holds none, and
 * starts a new thread on it. setConnections and vSetSettingsTCP restart accepting through it when
 * the limit rises or the port moves. Reads and writes take a client descriptor and report failures
 * as negated result codes.
 */
#include "TCP/jIODeviceTCP.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "runtime/ProcessClose.h"
#include "runtime/RunningThread.h"
#include "utils/Debug.h"

namespace {

// With these values a client that has gone silent is given up after about 30 + 3 * 10 = 60 seconds
// without an answer.
constexpr int kKeepIdleSeconds = 30;
constexpr int kKeepCount = 3;
constexpr int kKeepIntervalSeconds = 10;

struct SocketOption {
  int level;
  int name;
  int value;
  const char* failure;
};

// Set on the listening socket because Linux hands the options on to the sockets it accepts, so
// clients get keep-alive without further calls.
const SocketOption kListenOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, 1, "setsockopt(SO_REUSEADDR) failed"},
    {SOL_SOCKET, SO_KEEPALIVE, 1, "setsockopt(SO_KEEPALIVE) failed"},
    {IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds, "setsockopt(TCP_KEEPIDLE) failed"},
    {IPPROTO_TCP, TCP_KEEPCNT, kKeepCount, "setsockopt(TCP_KEEPCNT) failed"},
    {IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds, "setsockopt(TCP_KEEPINTVL) failed"},
};

// `blocking` non-zero clears O_NONBLOCK, 0 sets it. 0 on success.
int socket_set_blocking(int fd, int blocking) {
  // The current flags are read first and written back, so that just O_NONBLOCK changes.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags == -1) return -1;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, wanted) == -1 ? -1 : 0;
}

}  // namespace

jIODeviceTCP::jIODeviceTCP(int connectionLimit, Env& env)
    : m_s32ConnectionLimit(connectionLimit), m_oReadBuffer(kReadBufferSize), m_oEnv(env) {}

jIODeviceTCP::~jIODeviceTCP() { eClose(); }

eResult jIODeviceTCP::eOpen(eOpenModeFlag mode) {
  if (!bIsValidMode(mode)) return E_TCP_OPEN_MODE;
  return jIODeviceBase::eOpen(mode);
}

eResult jIODeviceTCP::eClose() {
  // The thread goes first: while it runs it holds the listening socket and uses this object's
  // queue and limit, so it must have ended before they are destroyed.
  vStopAcceptThread();
  const eResult result = eCloseSocket();
  jIODeviceBase::eClose();
  return result;
}

void jIODeviceTCP::vStopAcceptThread() {
  if (!m_poAcceptThread) return;
  m_poAcceptThread->stopAndJoinAndDelete();
  m_poAcceptThread.reset();
}

eResult jIODeviceTCP::eCreateSocket() {
  if (m_oSocket.isValid()) vCloseListening();
  m_oSocket.reset(socket(AF_INET, SOCK_STREAM, 0));
  if (!m_oSocket.isValid()) {
    debugPrintf("socket call failed");
    return E_TCP_SOCKET_CREATE;
  }
  const int fd = m_oSocket.get();
  // accept() must never block: the accept thread polls so it can be stopped.
  if (socket_set_blocking(fd, 0) != 0) {
    debugPrintf("fcntl(O_NONBLOCK) failed: %s", strerror(errno));
    vCloseListening();
    return E_TCP_SOCKET_CREATE;
  }

  eResult result = E_TCP_OK;
  // A refused option does not end the set-up: the socket still binds and listens, and the error
  // code is returned at the end.
  for (const SocketOption& option : kListenOptions) {
    if (setsockopt(fd, option.level, option.name, &option.value, sizeof option.value) != 0) {
      debugPrintf("%s", option.failure);
      result = E_TCP_SOCKET_CREATE;
    }
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(m_oSettings.u16Port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // A text that is not an IPv4 address is handled as a failed bind and adds to the same counter.
  if (!m_oIpToBind.empty() && inet_pton(AF_INET, m_oIpToBind.c_str(), &address.sin_addr) != 1)
    return eBindFailed();
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return eBindFailed();

  // Asks the kernel for the real address, since port 0 in the settings makes it pick a free port.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
    debugPrintf("TCP listening on (%s:%i)", inet_ntoa(bound.sin_addr), ntohs(bound.sin_port));
  else
    debugPrintf("getsockname error");
  if (listen(fd, m_s32ConnectionLimit.load()) != 0) {
    debugPrintf("listen failed: %s", strerror(errno));
    vCloseListening();
    return E_TCP_SOCKET_CREATE;
  }
  m_s32FailedBinds = 0;
  return result;
}

void jIODeviceTCP::vCloseListening() {
  if (eCloseSocket() != E_TCP_OK) debugPrintf("close of the listening socket failed: %s", strerror(errno));
}

// With the process-close flag set, the first two failures in a row are just logged and the third
// requests the end of the process. A non-zero g_u32SecondsToClose suppresses the request.
eResult jIODeviceTCP::eBindFailed() {
  vCloseListening();
  debugPrintf("Error: TCP socket bind failed");
  ++m_s32FailedBinds;
  if (m_bCloseProcessOnFailedBinds && m_s32FailedBinds >= kFailedBindsToClose &&
      g_u32SecondsToClose.load() == 0) {
    debugPrintf("Error: Encountered 3 consecutive failed attempts. Closing the Ombrel in 1 second.");
    requestProcessClose(
        "Error: Tried 3 times unsuccessfully to bind the TCP socket. Check the IP configuration.");
  }
  return E_TCP_SOCKET_CREATE;
}

eResult jIODeviceTCP::eAcceptConnection() {
  vStopAcceptThread();
  // Gives up just when there is no socket: if an option failed but listen worked, eCreateSocket
  // returns an error with a valid socket, and accepting goes on with it.
  if (!m_oSocket.isValid() && eCreateSocket() != E_TCP_OK && !m_oSocket.isValid())
    return E_TCP_SOCKET_CREATE;
  // The move leaves the device without a listening socket, so the next call here creates a fresh
  // one.
  auto handler = std::make_shared<cThread_TcpAcceptHandler>(
      E_THREAD_TCP_ACCEPT, m_s32ConnectionLimit, std::move(m_oSocket), m_oQueue, m_oEnv, m_s32QueueEvent);
  m_poAcceptThread.reset(new RunningThread(handler, 0));
  return E_TCP_OK;
}

// Raising the limit rebuilds the listener, because the old limit was its backlog and the accept
// thread may have ended on reaching it. With 2 clients queued, going from 2 to 5 restarts
// accepting, 5 to 3 just stores the limit, and 5 to 1 closes the older client.
eResult jIODeviceTCP::setConnections(int limit) {
  RecursiveMutexLock guard(m_oQueue.mutex());
  const std::size_t wanted = limit < 0 ? 0 : static_cast<std::size_t>(limit);
  if (m_oQueue.size() <= wanted) {
    // Released before eAcceptConnection joins the accept thread, which needs this lock to queue a
    // client; waiting with it held could deadlock.
    guard.unlock();
    if (limit > m_s32ConnectionLimit.load()) {
      vCloseListening();
      m_s32ConnectionLimit.store(limit);
      return eAcceptConnection();
    }
    // A running accept thread stops by itself once the queue reaches the new limit.
    m_s32ConnectionLimit.store(limit);
    return E_TCP_OK;
  }
  ConnectionDetails oldest;
  while (m_oQueue.size() > wanted && m_oQueue.tryPop(oldest)) {
    if (eCloseConnection(oldest.socket) != E_TCP_OK)
      debugPrintf("close of a client socket failed: %s", strerror(errno));
  }
  m_s32ConnectionLimit.store(limit);
  return E_TCP_OK;
}

eResult jIODeviceTCP::vSetSettingsTCP(const jIODeviceSettingsTCP& settings) {
  const bool moves = m_oSettings.u16Port != 0 && settings.u16Port != m_oSettings.u16Port;
  if (!moves) {
    m_oSettings = settings;
    return E_TCP_OK;
  }
  // Saved first, since setConnections(0) closes the queued clients and overwrites the limit. Going
  // back from 0 to the saved value, say 5, counts as a raise and so starts a new accept thread on
  // the new port.
  const int limit = m_s32ConnectionLimit.load();
  eResult result = setConnections(0);
  m_oSettings = settings;
  if (result == E_TCP_OK) result = eCloseSocket();
  if (result == E_TCP_OK) result = eCreateSocket();
  if (result == E_TCP_OK) result = setConnections(limit);
  return result;
}

int32_t jIODeviceTCP::s32Read(int fd, std::vector<uint8_t>& out) {
  if (fd == -1) return -E_TCP_SOCKET;
  // MSG_DONTWAIT keeps the read from blocking whatever mode the socket is in.
  ssize_t n;
  do {
    n = recv(fd, m_oReadBuffer.data(), kReadBufferSize, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // "No data yet" has its own code, so that a caller can tell it from a broken connection.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -E_TCP_WOULD_BLOCK : -E_TCP_READ;
  if (n == 0) return 0;
  out.insert(out.end(), m_oReadBuffer.begin(), m_oReadBuffer.begin() + n);
  return static_cast<int32_t>(n);
}

int32_t jIODeviceTCP::s32Write(int fd, const std::vector<uint8_t>& data) {
  return s32Write(fd, data.data(), data.size());
}

int32_t jIODeviceTCP::s32Write(int fd, const uint8_t* data, std::size_t length) {
  if (length == 0) return -E_TCP_WRITE;
  if (fd == -1) return -E_TCP_SOCKET;
  // The socket stays in blocking mode afterwards; s32Read and s32Send do not depend on the mode
  // because they pass MSG_DONTWAIT.
  if (socket_set_blocking(fd, 1) != 0) debugPrintf("Setting blocking/nonblocking failed:");
  // A short send is continued: a reply cut in the middle would break the
  // framing of everything after it on this connection.
  std::size_t sent = 0;
  while (sent < length) {
    // If the first send takes 6000 of 10000 bytes, the next one starts at offset 6000 with 4000
    // left. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t n = send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return (errno == EAGAIN || errno == EWOULDBLOCK) ? -E_TCP_WOULD_BLOCK : -E_TCP_WRITE;
    }
    sent += static_cast<std::size_t>(n);
  }
  return static_cast<int32_t>(sent);
}

int32_t jIODeviceTCP::s32Send(int fd, const uint8_t* data, std::size_t length) {
  if (fd == -1) return -E_TCP_SOCKET;
  if (length == 0) return 0;
  // The count must fit the int32_t result; a caller sends the rest in a later call.
  length = std::min<std::size_t>(length, INT32_MAX);
  for (;;) {
    const ssize_t n = send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? -E_TCP_WOULD_BLOCK : -E_TCP_WRITE;
  }
}
