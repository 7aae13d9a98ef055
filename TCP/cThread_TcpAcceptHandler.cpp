#include "TCP/cThread_TcpAcceptHandler.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MessageQueue/Message.h"
#include "TCP/jIODeviceBase.h"
#include "utils/Debug.h"

namespace {

constexpr int kUserTimeoutMs = 20000;
constexpr int kSendTimeoutSeconds = 5;
// Longest wait for a client; a connection or the stop's shutdown ends it at once.
constexpr int kWaitMilliseconds = 1000;

}  // namespace

cThread_TcpAcceptHandler::cThread_TcpAcceptHandler(EnumThreadID id,
                                                   const std::atomic<int>& connectionLimit,
                                                   UniqueFd listeningSocket,
                                                   ConcurrentQueue<ConnectionDetails>& queue,
                                                   Env& env, int queueEvent)
    : IRunnable(E_THREAD_UNKNOWN),
      m_eThreadId(id),
      m_oQueue(queue),
      m_s32ConnectionLimit(connectionLimit),
      m_s32QueueEvent(queueEvent),
      m_oEnv(env),
      m_oListeningSocket(std::move(listeningSocket)) {}

cThread_TcpAcceptHandler::~cThread_TcpAcceptHandler() { vCloseListeningSocket(); }

void cThread_TcpAcceptHandler::setup() {
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_eThreadId));
}

void cThread_TcpAcceptHandler::loop() {
  const int limit = m_s32ConnectionLimit.load();
  if (m_oQueue.size() >= static_cast<std::size_t>(limit < 0 ? 0 : limit)) {
    stopThis();
    return;
  }
  m_u32PeerLength = sizeof m_stPeer;
  // Client sockets are non-blocking from the start: their endpoint never waits in
  // a read or a write.
  const int listening = listeningFd();
  const int client = accept4(listening, reinterpret_cast<sockaddr*>(&m_stPeer), &m_u32PeerLength,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      debugPrintf("TCP accept unknown errno %d, socket is: %d", errno, listening);
      m_oEnv.sleepFor(kRetryPause);
      return;
    }
    vWaitForClient();
  } else {
    // Configured before it is queued: once queued, the server owns the socket and
    // may close it at any time.
    vConfigureClient(client);
    ConnectionDetails details;
    details.socket.reset(client);
    details.ip = inet_ntoa(m_stPeer.sin_addr);
    details.port = ntohs(m_stPeer.sin_port);
    const std::string ip = details.ip;
    const uint16_t port = details.port;
    m_oQueue.tryPush(std::move(details));  // the capacity is 0: it always takes it
    debugPrintf("TCP connection ACCEPTED on (%s:%i)(id:%d)(connections:%d/%d)", ip.c_str(), port, client,
                static_cast<int>(m_oQueue.size()), limit);
    if (m_s32QueueEvent != -1 && eventfd_write(m_s32QueueEvent, 1) != 0 && errno != EAGAIN)
      debugPrintf("Error: eventfd write failed: %s", strerror(errno));
  }
}

// Sleeping in poll() rather than a fixed 1 ms keeps an idle accept thread from
// waking a thousand times a second, and still takes a client the moment it comes.
void cThread_TcpAcceptHandler::vWaitForClient() {
  pollfd listening{listeningFd(), POLLIN, 0};
  if (poll(&listening, 1, kWaitMilliseconds) < 0 && errno != EINTR) {
    debugPrintf("Error: poll on the listening socket failed: %s", strerror(errno));
    m_oEnv.sleepFor(kRetryPause);
  }
}

void cThread_TcpAcceptHandler::vConfigureClient(int fd) {
  timeval sendTimeout{kSendTimeoutSeconds, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout) != 0)
    debugPrintf("Failed to set SO_SNDTIMEO:");
  const int userTimeout = kUserTimeoutMs;
  if (setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout) != 0)
    debugPrintf("Failed to set TCP_USER_TIMEOUT:");
  const int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
    debugPrintf("Failed to set TCP_NODELAY:");
}

void cThread_TcpAcceptHandler::done() {
  vCloseListeningSocket();
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_eThreadId));
}

void cThread_TcpAcceptHandler::onCloseEvent() {
  MutexLock guard(m_oSocketMutex);
  // ENOTCONN is what a listening socket may answer; it is woken all the same.
  if (m_oListeningSocket.isValid() && shutdown(m_oListeningSocket.get(), SHUT_RDWR) != 0 &&
      errno != ENOTCONN)
    debugPrintf("Error: shutdown of the listening socket failed: %s", strerror(errno));
}

int cThread_TcpAcceptHandler::listeningFd() {
  MutexLock guard(m_oSocketMutex);
  return m_oListeningSocket.get();
}

void cThread_TcpAcceptHandler::vCloseListeningSocket() {
  MutexLock guard(m_oSocketMutex);
  if (eCloseDescriptor(m_oListeningSocket) != E_TCP_OK)
    debugPrintf("Error: close of the listening socket failed: %s", strerror(errno));
}
