#pragma once
// A TCP socket device: a non-blocking listening socket with keep-alive, an accept
// thread that queues clients up to the connection limit, non-blocking reads of at
// most kReadBufferSize bytes, and writes: whole and blocking (s32Write), or as much
// as the socket takes at once (s32Send).
//
// Owned by the thread of its endpoint. The accept thread shares only the queue
// (locked) and the connection limit (atomic); while it runs it owns the listening
// socket and the device's own descriptor field is -1.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TCP/ConcurrentQueue.h"
#include "TCP/cThread_TcpAcceptHandler.h"
#include "TCP/jIODeviceBase.h"
#include "utils/UniqueFd.h"

class RunningThread;

// Settings of a TCP socket device.
struct jIODeviceSettingsTCP {
  uint16_t u16Port = 0;  // 0 = not yet set
};

class jIODeviceTCP : public jIODeviceBase {
 public:
  // One read takes what a busy upload has waiting, so it moves at socket speed.
  static constexpr std::size_t kReadBufferSize = 64u << 10;
  static constexpr int kFailedBindsToClose = 3;

  // `env` paces the accept thread's retries.
  jIODeviceTCP(int connectionLimit, Env& env);
  ~jIODeviceTCP() override;
  jIODeviceTCP(const jIODeviceTCP&) = delete;
  jIODeviceTCP& operator=(const jIODeviceTCP&) = delete;

  // E_TCP_OPEN_MODE for a mode outside 1..3.
  eResult eOpen(eOpenModeFlag mode) override;
  // Stops the accept thread and closes the listening socket; client sockets in the
  // queue are their endpoints' to close.
  eResult eClose() override;

  // A fresh listening socket on the settings' port and the IP to bind.
  eResult eCreateSocket();
  // Replaces the accept thread by a new one, on a fresh socket when the device has none.
  eResult eAcceptConnection();
  eResult setConnections(int limit);
  // A change of an already set port moves the listener; the first setting only stores it.
  eResult vSetSettingsTCP(const jIODeviceSettingsTCP& settings);
  jIODeviceSettingsTCP oGetSettingsTCP() const { return m_oSettings; }

  // Empty = all interfaces. Set before the first eCreateSocket.
  void vSetIpToBind(const std::string& ip) { m_oIpToBind = ip; }

  // Only the endpoints whose port is the device's command interface end the
  // process after kFailedBindsToClose failed binds in a row.
  void vSetCloseProcessOnFailedBinds(bool close) { m_bCloseProcessOnFailedBinds = close; }
  // An eventfd the accept thread signals after each client it queues, so that the
  // owner's pause ends (-1: none). Set before accepting starts.
  void vSetQueueEvent(int eventFd) { m_s32QueueEvent = eventFd; }

  // Bytes appended to `out`; 0 when the peer closed; -E_TCP_WOULD_BLOCK, -E_TCP_READ,
  // -E_TCP_SOCKET.
  int32_t s32Read(int fd, std::vector<uint8_t>& out);
  // All bytes or a failure: every send waits at most the socket's send time-out.
  // -E_TCP_WRITE for empty data or a failed send, -E_TCP_WOULD_BLOCK when a send
  // timed out, -E_TCP_SOCKET for -1.
  int32_t s32Write(int fd, const std::vector<uint8_t>& data);
  int32_t s32Write(int fd, const uint8_t* data, std::size_t length);
  // What the socket takes now, without waiting: the byte count (0 for no data),
  // -E_TCP_WOULD_BLOCK when it takes nothing, -E_TCP_WRITE, -E_TCP_SOCKET.
  int32_t s32Send(int fd, const uint8_t* data, std::size_t length);

  // Closes a client socket now (a queue element's, or one popped from it).
  eResult eCloseConnection(UniqueFd& fd) { return eCloseDescriptor(fd); }
  eResult eCloseSocket() { return eCloseDescriptor(m_oSocket); }

  ConcurrentQueue<ConnectionDetails>& connections() { return m_oQueue; }
  int connectionLimit() const { return m_s32ConnectionLimit.load(); }
  int listeningSocket() const { return m_oSocket.get(); }
  bool bIsAccepting() const { return m_poAcceptThread != nullptr; }
  int failedBinds() const { return m_s32FailedBinds; }

 private:
  void vStopAcceptThread();
  eResult eBindFailed();
  void vCloseListening();

  jIODeviceSettingsTCP m_oSettings;
  UniqueFd m_oSocket;  // listening; handed to the accept thread while it runs
  std::atomic<int> m_s32ConnectionLimit;  // also the listen backlog; read by the accept thread
  int m_s32FailedBinds = 0;               // consecutive; 0 after a good bind
  std::vector<uint8_t> m_oReadBuffer;
  std::string m_oIpToBind;
  bool m_bCloseProcessOnFailedBinds = false;
  int m_s32QueueEvent = -1;  // not owned
  Env& m_oEnv;
  ConcurrentQueue<ConnectionDetails> m_oQueue;     // locked
  std::unique_ptr<RunningThread> m_poAcceptThread;  // null when none
};
