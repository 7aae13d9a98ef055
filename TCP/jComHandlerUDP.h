#pragma once
// The UDP endpoint: requests on port 32003, framed like the TCP ones and routed to
// the command thread; replies to the requester (port 32004 inside the subnet, a
// broadcast to its own port outside it); the periodic device-state datagram; and
// the process-data and report datagrams the evaluation side hands it.
//
// A pass that leaves work for the next one is followed at once by the next (and so
// are the three after a message taken from the channel); otherwise the endpoint
// waits until its channel receives a message, a datagram arrives, its next timed
// duty comes (the device-state check once a second, a request time-out, a reopen
// after a failure) or a stop is requested.
//
// Run by the UDP thread only; vStop may be called by any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "TCP/WorkerWake.h"
#include "TCP/jComHandlerBase.h"
#include "TCP/jIODeviceUDP.h"

class Channel;

class jComHandlerUDP : public jComHandlerBase {
 public:
  static constexpr uint16_t kRequestPort = 32003;
  static constexpr uint16_t kStatusPort = 32002;
  static constexpr int kBurstReload = 3;

  jComHandlerUDP(std::shared_ptr<Channel> channel, EnumThreadID id, Env& env);

  // One pass, including its pause.
  void eStateMachine();
  // Any thread: ends the current pause and every later one.
  void vStop() { m_oWake.vStop(); }
  // Points the device at the output message's source; true when that lies
  // outside the device's subnet.
  bool needFullBroadcast();
  void sendPeriodicDeviceState();

  jIODeviceUDP& device() { return m_oDevice; }

 private:
  // The request steps (jComHandlerBase::vRequestStep).
  void vOpenDevice() override;
  void vReadRequest() override;
  void vHeaderEvaluated() override;
  void vReadPayload() override;
  void vShapeRequest(Message& request, int protocol) override;
  void vPassOn(MessagePtr& request, int protocol) override;
  void vWrite() override;
  void vHandleError() override;

  void vTakeIncoming();
  void vOpen();
  void vWriteErrorReply();
  void vRefuseTruncated();
  bool bStepPending() const;
  void vPause();

  std::shared_ptr<Channel> m_poChannel;
  jIODeviceUDP m_oDevice;
  uint16_t m_u16SenderPort = 0;  // of the datagram read last
  std::string m_oSenderIp;
  int m_s32StateInterval = 1;  // udp_state_interval as read last, seconds
  std::chrono::steady_clock::time_point m_tLastDeviceState;
  const int m_s32BurstReload = kBurstReload;
  int m_s32BurstCounter = kBurstReload;
  // A failed open is tried again after this pause, which doubles up to its limit.
  std::chrono::steady_clock::duration m_oReopenPause{};
  std::chrono::steady_clock::time_point m_tNextOpen{};
  WorkerWake m_oWake;
};
