#pragma once
// The proxy of a project's TCP result output: a server of its own on the device's
// address, with port, connection limit and blocking mode from the output device,
// that writes the result text to every connected client. The device's own ports
// are refused as output ports. Every call comes from the evaluation side with the
// data tree held (g_RunMutex), which serialises them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/idata/ITcp.h"

class Env;
class jComHandlerDeviceTCP;

// The output device's settings; a setter marks a change only for a new value.
class TcpSenderGeneric : public ITcp {
 public:
  void setPort(int port) override { vStore(m_s32Port, port); }
  void setConnections(int count) override { vStore(m_s32Connections, count); }
  void setIsActive(bool on) override { vStore(m_bActive, on); }
  void setIsBlockingMode(bool on) override { vStore(m_bBlockingMode, on); }
  void setIsFirstTime(bool on) override { vStore(m_bFirstTime, on); }

 protected:
  int m_s32Port = -1;
  int m_s32Connections = 0;
  bool m_bActive = false;
  bool m_bBlockingMode = false;
  bool m_bFirstTime = false;
  bool m_bChanged = false;

 private:
  template <typename T>
  void vStore(T& field, T value) {
    if (field == value) return;
    field = value;
    m_bChanged = true;
  }
};

class TcpIpcDirectSender : public TcpSenderGeneric {
 public:
  // errorCode() after a send pass that ended with a transport failure, or while
  // the port is refused.
  static constexpr int kErrorCode = 1114;

  // Any thread, before projects are loaded: the address every later server binds.
  static void setIpToConnect(const std::string& ip);
  // Any thread: the command port of the settings, refused beside the fixed ports.
  static void setCommandPort(int port);
  // Whether a project may take `port` for its output.
  static bool bIsOutputPortAllowed(int port);

  // `env` paces the server's retries of a port another program holds.
  explicit TcpIpcDirectSender(Env& env);
  ~TcpIpcDirectSender() override;

  void sendData(const std::string& text) override { m_oPending.assign(text.begin(), text.end()); }
  void runStateMachine() override;
  void replyReceived() override {}
  void checkConnections() override;
  int errorCode() const override { return m_s32ErrorCode; }

  // Tests: the clients the server holds now.
  std::size_t clientCount() const;

 private:
  void onConfigChanged();
  void sendDataImpl();

  std::vector<uint8_t> m_oPending;  // sent again at every run until replaced
  Env& m_oEnv;
  std::unique_ptr<jComHandlerDeviceTCP> m_poServer;
  bool m_bPortRefused = false;  // the last port set is one of the device's
  int m_s32ErrorCode = 0;
};
