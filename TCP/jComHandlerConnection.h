#pragma once
// One accepted client of a TCP command server: reads its requests, hands each on to
// the command thread, and writes the replies and notices given to it.
//
// Nothing it does waits: reads take what has arrived, writes what the socket takes
// at once, and the server's pause waits for the events and deadlines it names
// (u16WaitEvents, nextDeadline). A request must arrive within its bounds of size
// and time (RequestBounds), a reply must be taken within its write deadline.
// A client that half-closes its connection still gets the replies of its open
// requests; the connection ends once they are written.
//
// Run by the server's thread only. Its socket belongs to its queue element, which
// the server erases (closing the socket) under the queue's lock right after it
// destroyed the connection, so the descriptor is not reused while either names it;
// or, once the client left with a request open, to the connection itself.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "TCP/OpenRequests.h"
#include "TCP/RequestBounds.h"
#include "TCP/jComHandlerBase.h"
#include "TCP/jIODeviceTCP.h"
#include "utils/UniqueFd.h"

class Channel;

class jComHandlerConnection : public jComHandlerBase {
 public:
  using Clock = std::chrono::steady_clock;
  // What output a client that does not read may hold behind the output slot
  // (notices and busy replies; the reply of its open request is not counted):
  // beyond it the connection closes, so that it loses nothing silently.
  static constexpr std::size_t kMaxUnsentOutputBytes = 64u << 10;

  // `serial` names the connection in its requests and their replies; `open` is
  // the server's record of the requests at the command thread.
  jComHandlerConnection(std::shared_ptr<Channel> channel, EnumThreadID id, jIODeviceTCP& device,
                        const ConnectionDetails& details, uint32_t serial, OpenRequests& open, Env& env);
  // Gives back what the request took of the budget.
  ~jComHandlerConnection() override;

  // The port's budget for unfinished requests (not owned; null: none), and whether
  // the port runs writing commands (the read-only port does not).
  void vSetLimits(RequestBounds::Budget* budget, bool writeAccess);
  // Tests: a fixed write deadline for a reply of any size.
  void vSetWriteWithin(std::chrono::milliseconds within) { m_oFixedWriteWithin = within; }

  // One step.
  void eStateMachine() { vRequestStep(); }
  // The message is for this connection: it carries its serial.
  bool outputMessageMatchesConnection(const MessagePtr& message) const;
  uint32_t u32Serial() const { return m_u32Serial; }
  // Takes the message over; it is written on the next steps, after those given
  // before. An ended connection leaves it with the caller. A notice beyond the
  // bound of unsent output ends the connection.
  void sendMessage(MessagePtr& message);
  // The connection has ended: the server removes it.
  bool isDone() const;
  int fd() const { return m_s32Socket; }

  // The client has sent its end of stream (or left) with a request still open:
  // the connection lives on only for that request's reply.
  bool bLeftWithOpenRequest() const { return m_bPeerClosed && !isDone(); }
  // The server takes the connection out of the port's queue, which then has a
  // place for the next client: the connection owns its socket from here on.
  void vOwnSocket(UniqueFd socket) { m_oOwnSocket = std::move(socket); }
  bool bOwnsSocket() const { return m_oOwnSocket.isValid(); }

  // The next step has something to do without waiting for any event.
  bool bHasStepPending() const;
  // The server's poll found the socket readable (or closed): the next step reads it.
  void vMarkReadable() { m_bQuiet = false; }
  // The poll events of the socket the connection waits for (0: none).
  short u16WaitEvents() const;
  // When the next step must run whatever happens (a time-out); Clock::time_point::max()
  // when there is none.
  Clock::time_point nextDeadline() const;

  void showBenchmarkMetricsBeforeSend(EnumMsgCmd command) const;
  void showBenchmarkMetricsAfterSend(EnumMsgCmd command) const;

 private:
  enum class ReadOutcome { Bytes, Closed, Nothing, Failed };
  enum class WritePart { Header, Payload, ErrorReply, Done };

  // The request steps (jComHandlerBase::vRequestStep).
  void vTakeOutput() override;
  void vReadRequest() override;
  void vHeaderEvaluated() override;
  // Its payload would be read as requests: answered, then the connection closes.
  void vRefuseTooLarge() override { vRefuse(E_TCP_HEADER_GENERAL); }
  void vReadPayload() override;
  void vShapeRequest(Message& request, int protocol) override;
  void vPassOn(MessagePtr& request, int protocol) override;
  std::vector<uint8_t>* poSurplusStore() override { return &m_oPendingBytes; }
  void vWrite() override;
  void vRequestEnded() override { vEndRequest(); }
  void vHandleError() override;

  ReadOutcome eReadIntoRequest();
  void vPeerClosed();
  bool bHasOpenRequest() const;
  void vStartRequest();
  void vAdmitRequest();
  void vRefuse(eResult code);
  void vEndRequest();
  Clock::time_point requestDeadline() const;
  void vStartPart(WritePart part);
  const std::vector<uint8_t>* poPartBytes() const;
  bool bWriteParts();
  void vWriteEnded();
  void vQueue(MessagePtr& message, bool counted);
  void vAnswerPortBusy(MessagePtr& request);

  std::shared_ptr<Channel> m_poChannel;  // the server's; requests are sent on it
  jIODeviceTCP& m_oDevice;
  const uint32_t m_u32Serial;
  OpenRequests& m_oOpen;  // the server's
  // Bytes read beyond the current request; framed once its reply is written.
  std::vector<uint8_t> m_oPendingBytes;
  struct Queued {
    MessagePtr message;
    std::size_t countedBytes;  // against kMaxUnsentOutputBytes; 0 for a reply
  };
  std::deque<Queued> m_oQueuedOutput;  // behind the output slot, in order
  std::size_t m_uUnsentBytes = 0;      // the sum of their countedBytes
  bool m_bUnsentTooMuch = false;       // past the bound: the connection has ended
  UniqueFd m_oOwnSocket;               // once out of the queue (vOwnSocket)
  Clock::time_point m_tBenchmarkStart{};

  RequestBounds::Budget* m_poBudget = nullptr;  // the server's
  bool m_bWriteAccess = true;
  uint64_t m_u64Reserved = 0;     // of the budget, by the current request
  bool m_bRequestAdmitted = false; // its size has been checked against the bounds
  Clock::time_point m_tRequestStart{};  // its first byte
  bool m_bPeerClosed = false;      // the client sends no more; its open requests are answered
  bool m_bCloseAfterWrite = false; // the stream cannot be framed any more
  // A request was passed on: until its reply the client has nothing to send,
  // so the next read waits for the socket to poll readable.
  bool m_bSkipRead = false;
  // Its last read found nothing or emptied the socket: the client is read again
  // only once the server's poll finds its socket readable, not on every walk.
  bool m_bQuiet = false;
  bool m_bLastReadFull = false;  // it took a whole buffer: more may wait

  // The reply being written: its part, the bytes of that part already sent, and
  // the time by which the client must have taken it all.
  bool m_bWriting = false;
  WritePart m_eWritePart = WritePart::Done;
  std::size_t m_uWriteOffset = 0;
  bool m_bWriteBlocked = false;  // the socket took nothing on the last try
  Clock::time_point m_tWriteDeadline{};
  std::chrono::milliseconds m_oFixedWriteWithin{0};  // 0: by the reply's size
};
