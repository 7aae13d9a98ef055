#pragma once
// A TCP command server: accepts clients through its socket device, runs one step
// of every connection per pass, hands each reply to the connection it is for and a
// copy of each unsolicited notice to every other one. Notices come through the
// server's NoticeSlot, which never fills, replies through its channel.
// A client that leaves with a request open frees its place at once; on a port of
// one client the next client's requests are answered busy until that request's
// reply arrives, as a second request of the one that left would be; the server
// counts it, so the hold lasts even when the connection ends first (a notice it
// could not write, its bound of held output, a reset).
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
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TCP/NoticeSlot.h"
#include "MessageQueue/Channels/AdaptiveSpin.h"
#include "TCP/jComHandlerBase.h"
#include "TCP/jComHandlerConnection.h"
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
  // A copy of the notice for the connection unless the notice came from it.
  void notifyClients(jComHandlerConnection& connection, const MessagePtr& notice);

  jIODeviceTCP& device() { return m_oDevice; }
  std::size_t connectionCount() const { return m_oConnections.size(); }

 private:
  using ConnectionPtr = std::shared_ptr<jComHandlerConnection>;
  bool bWalkConnections();
  void vStepConnection(jComHandlerConnection& connection);
  bool bTakeOutOfQueue(std::vector<ConnectionPtr>& left);
  bool bRemoveEnded(std::vector<ConnectionPtr>& ended);
  // The reply in the output slot ends the request of a client that left, if it is one's.
  void vReleaseAnswered();
  void vDropUntakenOutput();
  bool bSleepsAfter() const;
  bool bWorkPending() const;
  // A connection's request is with the command thread: its reply is on its way.
  bool bAwaitsReply() const;
  void vPause();
  // The connections whose sockets the pause's poll found readable.
  void vMarkReadable(const std::vector<pollfd>& fds);

  std::shared_ptr<Channel> m_poChannel;
  NoticeSlot* const m_poNotices;  // the server's notices, beside the channel; null for none
  jIODeviceTCP m_oDevice;
  std::string m_oIpToConnect;
  DisconnectionCallback m_pfnOnDisconnection;
  // By socket: those of the queue's elements, and those that hold their own.
  std::map<int, ConnectionPtr> m_oConnections;
  // Clients that left this port of one client with a request at the command thread
  // and whose connections ended before its reply came, by address and port as the
  // reply carries them: each holds the port until that reply arrives.
  std::multiset<std::pair<std::string, uint16_t>> m_oLeftRequests;
  RequestBounds::Budget m_oBudget;               // for every connection of the port
  const bool m_bWriteAccess;                     // false on the read-only port
  std::chrono::milliseconds m_oWriteWithin{0};  // 0: by each reply's size
  bool m_bTookMessage = false;  // in the current pass
  WorkerWake m_oWake;           // ends the pause; also signalled by the accept thread
  // The command thread mostly answers within tens of microseconds.
  AdaptiveSpin m_oReplySpin{std::chrono::microseconds(200), std::chrono::microseconds(50)};
};
