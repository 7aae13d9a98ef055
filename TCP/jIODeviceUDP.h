#pragma once
// The UDP socket device: an "any" socket bound to the broadcast address at the
// receive port, a "specific" socket bound to the device's address at the receive
// port (also used for every send but the report) and a "report" socket bound to the
// device's address at any port. Reads never block and take one datagram.
//
// Owned by the UDP endpoint's thread; not locked.

#include <cstdint>
#include <string>
#include <vector>

#include "TCP/jIODeviceBase.h"
#include "TCP/jIODeviceSettingsUDP.h"
#include "utils/UniqueFd.h"

class jIODeviceUDP : public jIODeviceBase {
 public:
  // The largest UDP payload over IPv4; a datagram is taken whole up to it.
  static constexpr std::size_t kMaxDatagram = 65507;
  static constexpr std::size_t kReadBufferSize = kMaxDatagram + 1;
  static constexpr uint16_t kReplyPort = 32004;

  jIODeviceUDP();
  ~jIODeviceUDP() override;
  jIODeviceUDP(const jIODeviceUDP&) = delete;
  jIODeviceUDP& operator=(const jIODeviceUDP&) = delete;

  eResult eOpen(eOpenModeFlag mode) override;
  eResult eClose() override;
  // The last failure's code, 0 when none.
  eResult eStartSocket();
  eResult eCloseSocket();

  // Used while the class-wide addresses are empty (network discovery found none).
  void vSetFallbackAddresses(const std::string& ownIp, const std::string& statusBroadcastIp);
  std::string oOwnIp() const;
  std::string oStatusBroadcastIp() const;

  // Bytes appended; 0 or -E_TCP_WOULD_BLOCK / -E_TCP_READ when nothing came. A
  // datagram longer than the buffer is appended cut, and bLastReadTruncated() is
  // true until the next read.
  int32_t s32Read(std::vector<uint8_t>& out, std::string& ip, uint16_t& port);
  int32_t s32ReadFromSocket(int fd, std::vector<uint8_t>& out, std::string& ip, uint16_t& port);

  // To the destination address at port 32004.
  int32_t s32Write(const uint8_t* data, std::size_t length);
  int32_t s32Write(const std::vector<uint8_t>& data) { return s32Write(data.data(), data.size()); }
  // To 255.255.255.255 at the destination port.
  int32_t s32WriteBroadcast(const uint8_t* data, std::size_t length);
  int32_t s32WriteBroadcast(const std::vector<uint8_t>& data) {
    return s32WriteBroadcast(data.data(), data.size());
  }
  // To `ip` (the device's own address becomes loopback) at the destination port.
  int32_t s32WriteReport(const std::vector<uint8_t>& data, const std::string& ip);
  // To the status broadcast address at the destination port.
  int32_t s32WriteStatusBroadcast(const std::string& text);

  bool bLastReadTruncated() const { return m_bLastTruncated; }

  jIODeviceSettingsUDP& oGetSettingsUDP() { return m_oSettings; }
  void vSetSettingsUDP(const jIODeviceSettingsUDP& settings) { m_oSettings = settings; }

  int anySocket() const { return m_oAnySocket.get(); }
  int specificSocket() const { return m_oSpecificSocket.get(); }
  int reportSocket() const { return m_oReportSocket.get(); }

 private:
  eResult setReuseOpt(int fd);
  int32_t s32SendTo(int fd, const uint8_t* data, std::size_t length, const std::string& ip,
                    uint16_t port, const char* failure);

  jIODeviceSettingsUDP m_oSettings;
  UniqueFd m_oAnySocket;
  UniqueFd m_oSpecificSocket;
  UniqueFd m_oReportSocket;
  std::vector<uint8_t> m_oReadBuffer;
  bool m_bLastTruncated = false;
  std::string m_oFallbackOwnIp;
  std::string m_oFallbackStatusBroadcastIp;
};
