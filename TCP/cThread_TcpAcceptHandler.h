#pragma once
// The accept thread of a TCP socket device: waits on its listening socket, queues
// each client, and ends by itself once the queue holds the connection limit.
// Ending closes the listening socket, so the system refuses further clients until
// the device starts accepting again on a fresh socket.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "TCP/ConcurrentQueue.h"
#include "TCP/ConnectionDetails.h"
#include "runtime/IRunnable.h"
#include "utils/Env.h"
#include "utils/Mutex.h"
#include "utils/UniqueFd.h"

class cThread_TcpAcceptHandler : public IRunnable {
 public:
  // Takes over the listening socket. Each client queued is announced on
  // `queueEvent` (an eventfd, not owned; -1 for none). `env` paces the retry
  // after a failed accept or poll.
  cThread_TcpAcceptHandler(EnumThreadID id, const std::atomic<int>& connectionLimit,
                           UniqueFd listeningSocket, ConcurrentQueue<ConnectionDetails>& queue,
                           Env& env, int queueEvent = -1);

  // The pause after a failed accept or poll (out of descriptors, say): no busy loop.
  static constexpr std::chrono::milliseconds kRetryPause{1};
  ~cThread_TcpAcceptHandler() override;

  void setup() override;
  void loop() override;
  void done() override;
  // Any thread: wakes the socket so that the thread can be joined.
  void onCloseEvent() override;

 private:
  void vConfigureClient(int fd);
  void vWaitForClient();
  void vCloseListeningSocket();
  // Only this thread closes the socket: the descriptor stays valid on it after the lock.
  int listeningFd();

  const EnumThreadID m_eThreadId;  // for the log lines
  ConcurrentQueue<ConnectionDetails>& m_oQueue;
  const std::atomic<int>& m_s32ConnectionLimit;  // the device's field, read every pass
  const int m_s32QueueEvent;                     // not owned; outlives this thread
  Env& m_oEnv;

  Mutex m_oSocketMutex;  // orders shutdown from a stopping thread against close
  UniqueFd m_oListeningSocket GUARDED_BY(m_oSocketMutex);

  sockaddr_in m_stPeer{};  // accept thread only
  socklen_t m_u32PeerLength = sizeof(sockaddr_in);
};
