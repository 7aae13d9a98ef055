#pragma once
// The UDP endpoint: requests on port 32003, framed like the TCP ones and routed to
// the command thread; replies to the requester (port 32004 inside the subnet, a
// broadcast to its own port outside it); the periodic device-state datagram; and
// the process-data and report datagrams the evaluation side hands it.
//
// Run by the UDP thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "TCP/jComHandlerBase.h"
#include "TCP/jIODeviceUDP.h"

class Channel;

class jComHandlerUDP : public jComHandlerBase {
 public:
  static constexpr uint16_t kRequestPort = 32003;
  static constexpr uint16_t kStatusPort = 32002;
  static constexpr int kBurstReload = 3;

  jComHandlerUDP(std::shared_ptr<Channel> channel, EnumThreadID id);

  // One pass, including its pause.
  void eStateMachine();
  // Points the device at the output message's source; true when that lies
  // outside the device's subnet.
  bool needFullBroadcast();
  void sendPeriodicDeviceState();

  jIODeviceUDP& device() { return m_oDevice; }

 private:
  void vTakeIncoming();
  void vRequestStep();
  void vOpen();
  void vReadContinuation();
  void vHandOn();
  void vWrite();

  std::shared_ptr<Channel> m_poChannel;
  jIODeviceUDP m_oDevice;
  uint16_t m_u16SenderPort = 0;  // of the datagram read last
  std::string m_oSenderIp;
  int m_s32StateInterval = 1;  // udp_state_interval as read last, seconds
  std::chrono::steady_clock::time_point m_tLastDeviceState;
  const int m_s32BurstReload = kBurstReload;
  int m_s32BurstCounter = kBurstReload;
};
