#pragma once
// One accepted client of a TCP command server: reads its requests, hands each on to
// the command thread, and writes the replies and notices given to it.
//
// Run by the server's thread only.

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "TCP/ConnectionDetails.h"
#include "TCP/jComHandlerBase.h"

class Channel;
class jIODeviceTCP;

class jComHandlerConnection : public jComHandlerBase {
 public:
  // Messages waiting behind the output slot; beyond this the newest is dropped.
  static constexpr std::size_t kMaxQueuedOutput = 64;

  jComHandlerConnection(std::shared_ptr<Channel> channel, EnumThreadID id, jIODeviceTCP& device,
                        const ConnectionDetails& details);
  // Closes the socket if it is still open.
  ~jComHandlerConnection() override;

  // One step.
  void eStateMachine();
  // The message is for this client: same source address and port.
  bool outputMessageMatchesConnection(const MessagePtr& message) const;
  // Takes the message over; it is written on the next steps, after those given
  // before. An ended connection leaves it with the caller.
  void sendMessage(MessagePtr& message);
  // The connection has ended: the server removes it.
  bool isDone() const;
  int fd() const { return m_s32Socket; }

  void showBenchmarkMetricsBeforeSend(EnumMsgCmd command) const;
  void showBenchmarkMetricsAfterSend(EnumMsgCmd command) const;

 private:
  enum class ReadOutcome { Bytes, Closed, Nothing, Failed };
  ReadOutcome eReadIntoRequest();
  void vPeerClosed();
  void vHandOn();
  void vWrite();
  bool bWriteAll(const std::vector<uint8_t>& bytes);
  void vTakeQueuedOutput();

  std::shared_ptr<Channel> m_poChannel;  // the server's; requests are sent on it
  jIODeviceTCP& m_oDevice;
  // Bytes read beyond the current request; framed once its reply is written.
  std::vector<uint8_t> m_oPendingBytes;
  std::deque<MessagePtr> m_oQueuedOutput;  // behind the output slot, in order
  std::chrono::steady_clock::time_point m_tBenchmarkStart{};
};
