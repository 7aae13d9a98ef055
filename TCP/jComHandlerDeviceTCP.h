#pragma once
// The server of a project's TCP result output: its own listening socket device on
// the device's address, and a pass (eStateMachine) that meets the queued clients,
// drops what they send, removes those that closed and writes the pending result
// bytes to the others. The server never sleeps: its caller sets the pace.
//
// Run by the evaluation side's threads only (they hold the data tree while they
// call it); the device's accept thread shares the client queue.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TCP/jComHandlerBase.h"
#include "TCP/jIODeviceTCP.h"

// Bits of a failed result output: warning 0x02 | 0x40 set (ok false) or cleared.
void setApplicationTcpWarningState(bool ok);
// Bits 0x08 | 0x40.
void setApplicationTcpFatalState();

class jComHandlerDeviceTCP : public jComHandlerBase {
 public:
  // `env` paces the retries of a port another program holds.
  jComHandlerDeviceTCP(EnumThreadID id, Env& env);
  ~jComHandlerDeviceTCP() override;

  // Creates the device on the first call (with this limit and the address to
  // bind), otherwise changes its limit.
  eResult vSetConnections(int limit);
  // Needs the device (vSetConnections first); E_TCP_SOCKET without it.
  eResult vSetTcpPort(uint16_t port);
  void vSetIPToConnect(const std::string& ip) { m_oIpToBind = ip; }
  void vSetBlockingMode(bool on) { m_bBlockingMode = on; }
  // The bytes for the next send pass only.
  void vSetPendingData(const std::vector<uint8_t>* bytes) { m_poPendingData = bytes; }
  eResult errorResult() const { return eGetResult(); }

  // One step: a send pass writes, a check pass only removes closed clients.
  void eStateMachine(bool checkOnly);

  // For tests and the debug lines: the clients queued now.
  std::size_t clientCount() const;

 private:
  void vServeClients(bool checkOnly);
  eResult eWriteTo(ConnectionDetails& client, eResult result);

  std::unique_ptr<jIODeviceTCP> m_poDevice;  // null until the first vSetConnections
  std::string m_oIpToBind;
  const std::vector<uint8_t>* m_poPendingData = nullptr;  // not owned; this pass only
  bool m_bBlockingMode = false;
  std::chrono::steady_clock::time_point m_tRetryAt{};  // no new socket before it
};
