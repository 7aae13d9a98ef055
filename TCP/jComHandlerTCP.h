#pragma once
// A TCP command server: accepts clients through its socket device, runs one step
// of every connection per pass, hands each reply to the connection it is for and a
// copy of each unsolicited notice to every other one. Notices come through the
// server's NoticeSlot, which never fills, replies through its channel.
// Each connection has a serial of its own, given in the order the clients are
// met, and unique among the connections of both servers (a notice goes to both,
// naming the connection whose request caused it); its requests carry it, and a reply goes to the connection with its
// serial or, when that one has gone, nowhere (a later client from the same
// address and port is another connection).
// A client that leaves with a request open frees its place at once; its request
// stays recorded until the reply arrives (OpenRequests), so a port of one client
// stays busy even when the connection ends first (a notice it
// could not write, its bound of unsent output, a reset).
//
// A pass that leaves work for the next one (a message taken, a connection with a
// step to take) is followed at once by the next; otherwise the server waits until
// its channel receives a message, a client is queued, a socket it serves becomes
// readable (or writable while a reply waits), a connection's deadline comes, or a
// stop is requested.
//
// Run by the server's thread only; the device's accept thread shares the queue.
// vStop may be called by any thread.

#include <poll.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TCP/NoticeSlot.h"
#include "MessageQueue/Channels/AdaptiveSpin.h"
#include "TCP/jComHandlerBase.h"
#include "TCP/jComHandlerConnection.h"
#include "TCP/OpenRequests.h"
#include "TCP/RequestBounds.h"
#include "TCP/WorkerWake.h"
#include "TCP/jIODeviceTCP.h"

class Channel;
class NoticeSlots;

class jComHandlerTCP : public jComHandlerBase {
 public:
  using DisconnectionCallback = void (*)();

  // `env` gives the clock of the connections' deadlines; `notices`, when given,
  // outlives this and holds the server's slot.
  jComHandlerTCP(std::shared_ptr<Channel> channel, EnumThreadID id, DisconnectionCallback callback,
                 int connectionLimit, Env& env, NoticeSlots* notices = nullptr);
  ~jComHandlerTCP() override;

  eResult eSetTcpPort(uint16_t port);
  eResult eSetIPToConnect(const std::string& ip);
  // One pass, including its pause.
  void eStateMachine();
  // Any thread: ends the current pause and every later one.
  void vStop() { m_oWake.vStop(); }
  // Tests: a fixed write deadline for replies of any size; before clients come.
  void vSetWriteWithin(std::chrono::milliseconds within) { m_oWriteWithin = within; }

  static bool isProjectChangedMessage(const MessagePtr& message);
  static bool isDeviceDisconnectedMessage(const MessagePtr& message);
  // A copy of the notice for the connection unless the request that caused it came on it.
  void notifyClients(jComHandlerConnection& connection, const MessagePtr& notice);

  jIODeviceTCP& device() { return m_oDevice; }
  std::size_t connectionCount() const { return m_oConnections.size(); }

 private:
  using ConnectionPtr = std::shared_ptr<jComHandlerConnection>;
  bool bWalkConnections();
  void vStepConnection(jComHandlerConnection& connection);
  bool bTakeOutOfQueue(std::vector<ConnectionPtr>& left);
  bool bRemoveEnded(std::vector<ConnectionPtr>& ended);
  // The reply in the output slot ends its connection's open request.
  void vReleaseAnswered();
  void vDropUntakenOutput();
  bool bSleepsAfter() const;
  bool bWorkPending() const;
  void vPause();
  // The connections whose sockets the pause's poll found readable.
  void vMarkReadable(const std::vector<pollfd>& fds);

  std::shared_ptr<Channel> m_poChannel;
  NoticeSlot* const m_poNotices;  // the server's notices, beside the channel; null for none
  jIODeviceTCP m_oDevice;
  std::string m_oIpToConnect;
  DisconnectionCallback m_pfnOnDisconnection;
  // By socket: those of the queue's elements, and those that own theirs.
  std::map<int, ConnectionPtr> m_oConnections;
  OpenRequests m_oOpen;             // the requests at the command thread
  RequestBounds::Budget m_oBudget;               // for every connection of the port
  const bool m_bWriteAccess;                     // false on the read-only port
  std::chrono::milliseconds m_oWriteWithin{0};  // 0: by each reply's size
  bool m_bTookMessage = false;  // in the current pass
  WorkerWake m_oWake;           // ends the pause; also signalled by the accept thread
  // The command thread mostly answers within tens of microseconds.
  AdaptiveSpin m_oReplySpin{std::chrono::microseconds(200), std::chrono::microseconds(50)};
};
