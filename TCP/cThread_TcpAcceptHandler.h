#pragma once
// The accept thread of a TCP socket device: waits on its listening socket, queues
// each client, and ends by itself once the queue holds the connection limit.
// Ending closes the listening socket, so the system refuses further clients until
// the device starts accepting again on a fresh socket.

#include <netinet/in.h>

#include <atomic>
#include <mutex>

#include "TCP/ConcurrentQueue.h"
#include "TCP/ConnectionDetails.h"
#include "runtime/IRunnable.h"

class cThread_TcpAcceptHandler : public IRunnable {
 public:
  // Takes over the listening socket: `listeningSocket` is -1 afterwards. Each
  // client queued is announced on `queueEvent` (an eventfd; -1 for none).
  cThread_TcpAcceptHandler(EnumThreadID id, const std::atomic<int>& connectionLimit,
                           int& listeningSocket, ConcurrentQueue<ConnectionDetails>& queue,
                           int queueEvent = -1);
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

  const EnumThreadID m_eThreadId;  // for the log lines
  ConcurrentQueue<ConnectionDetails>& m_oQueue;
  const std::atomic<int>& m_s32ConnectionLimit;  // the device's field, read every pass
  const int m_s32QueueEvent;                     // not owned; outlives this thread

  std::mutex m_oSocketMutex;  // orders shutdown from a stopping thread against close
  int m_s32ListeningSocket;   // guarded by m_oSocketMutex for close/shutdown; -1 once closed

  sockaddr_in m_stPeer{};  // accept thread only
  socklen_t m_u32PeerLength = sizeof(sockaddr_in);
};
