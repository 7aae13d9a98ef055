#pragma once
// The common base of the protocol endpoints (a TCP connection, the UDP endpoint):
// the endpoint state, its message slots and protocol header, the request state
// machine (vRequestStep) whose transport steps each endpoint fills in, the framing
// of a request (a text header ending with "/>", then DATALEN payload bytes), the
// header checks and their error replies, the busy counter and the request clock.
//
// A request collected in the receive message holds exactly header plus DATALEN
// bytes; what a read brought beyond that belongs to the next request.
//
// An endpoint and its messages belong to the one thread that runs it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "MessageQueue/Message.h"
#include "utils/Env.h"
#include "platform/tavo/TavoHeader.h"

// The endpoint states; the same numbers in every endpoint.
enum eEndpointState : uint32_t {
  E_STATE_OPEN = 0,      // open the device
  E_STATE_LISTEN = 1,    // create the listening socket and accept (TCP servers)
  E_STATE_IDLE = 2,      // read, or take up a pending output message
  E_STATE_HEADER = 3,    // bytes received: evaluate the header
  E_STATE_PAYLOAD = 4,   // header or payload incomplete: read more
  E_STATE_COMPLETE = 5,  // request complete: hand it on
  E_STATE_OUTPUT = 6,    // output message pending
  E_STATE_WRITE = 7,     // write the output message or the error reply
  E_STATE_RESET = 8,     // reset the receive side, then idle
  E_STATE_ERROR = 9,     // the result code decides
};

class jComHandlerBase {
 public:
  // A header is collected up to this size; a longer one is refused.
  static constexpr std::size_t kMaxHeaderSize = 1u << 20;
  // Large enough for the biggest project archive a client uploads.
  static constexpr uint64_t kDefaultMaxRequestSize = 64u << 20;
  // Whole seconds of silence a request may take before "Header Timeout".
  static constexpr int kRequestTimeoutSeconds = 5;
  // Result code of a request refused without a reply (DATALEN 0 or negative).
  static constexpr eResult kResultRefused = static_cast<eResult>(1);

  // The bound on DATALEN for every endpoint; any thread.
  static void vSetMaxRequestSize(uint64_t bytes) { s_u64MaxRequestSize.store(bytes); }
  static uint64_t u64GetMaxRequestSize() { return s_u64MaxRequestSize.load(); }

  // `env` gives the request clock.
  jComHandlerBase(EnumThreadID id, Env& env);
  virtual ~jComHandlerBase();
  jComHandlerBase(const jComHandlerBase&) = delete;
  jComHandlerBase& operator=(const jComHandlerBase&) = delete;

  // Empties the receive side (bytes, DATALEN, error reply) and restarts the clock;
  // keeps the result code, the busy counter, the peer and the output message.
  void vResetData();
  // One step of the request state machine: 2 -> 3 -> (4 ->) 5 -> 8 for a request,
  // 2 -> 6 -> 7 -> 8 for a reply, 9 -> by vHandleError. The reset (8) also clears
  // the result code, so that each request starts clean.
  void vRequestStep();
  // State 3: evaluates the bytes received so far (to 4, 5 or 9).
  void tavoHeaderStateMachine();
  // Counts a complete request. When one is already open the request becomes the
  // busy reply, and true is returned: the caller hands it back to its own output.
  bool checkBusyAndRedirectTAVO(MessagePtr& request);
  // Counts a written reply.
  void decrementBusyCounter(const Message& written);
  // The answer to a request (ok or error), not a notice.
  static bool isReply(const Message& message) {
    return message.m_stThreadMsg.eDir == E_DIR_REPLY_OK || message.m_stThreadMsg.eDir == E_DIR_REPLY_ERROR;
  }

  // By group: 0x1000 to state 0, 0x2000 to the error reply (state 7), others to 8.
  void vErrorHandler(eResult code);
  void vErrorHandlerDevice();
  void vErrorHandlerHeader(eResult code);

  // Logs the header text of written bytes, never more than the first header.
  void vPrintTxHeaderInfo(const uint8_t* bytes, std::size_t length, const std::string& ip,
                          uint16_t port) const;

  void vResetTimestamp();
  // Whole seconds since the clock's start greater than `seconds`.
  bool bElapsedMoreThan(int seconds) const;

  uint32_t u32GetState() const { return m_u32State; }
  eResult eGetResult() const { return m_eResultCode; }
  int s32GetBusyCounter() const { return m_s32BusyCounter; }
  const std::string& oGetName() const { return m_oName; }
  const std::string& oGetPeerIp() const { return m_oPeerIp; }
  uint16_t u16GetPeerPort() const { return m_u16PeerPort; }
  const TavoHeader& oGetHeader() const { return m_oHeader; }

 protected:
  void vSetState(uint32_t state) { m_u32State = state; }
  void vSetError(eResult code) {
    m_eResultCode = code;
    m_u32State = E_STATE_ERROR;
  }
  // Header plus DATALEN, once the header is complete.
  uint64_t u64RequestSize() const { return m_oHeader.size() + static_cast<uint64_t>(m_u32DataLen); }
  bool bHeaderComplete() const { return m_bHeaderComplete; }
  // Moves what lies beyond the request into `rest` (appended).
  void vSplitSurplus(std::vector<uint8_t>& rest);

  // The transport steps of vRequestStep; an endpoint that runs it fills in at
  // least the reads, the pass-on and the write (the TCP server's own base, and the
  // framing tests, do not run it).
  // State 0 (the device is opened; a TCP connection starts in 2).
  virtual void vOpenDevice() {}
  // State 2, before looking for an output message: fill the output slot.
  virtual void vTakeOutput() {}
  // State 2 without output: read the start of a request (to 3 when bytes came).
  virtual void vReadRequest() {}
  // State 3, after tavoHeaderStateMachine.
  virtual void vHeaderEvaluated() {}
  // State 3: DATALEN is above the request limit (its payload is not read).
  virtual void vRefuseTooLarge() { vSetError(E_TCP_HEADER_GENERAL); }
  // State 4: read more of the header or the payload.
  virtual void vReadPayload() {}
  // State 5, after the protocol check and Message::configure: the endpoint's own
  // marks on the request (protocol 0 text, 1 binary trigger).
  virtual void vShapeRequest(Message& /*request*/, int /*protocol*/) {}
  // State 5: sends the request (routed to the command thread) on; what is left in
  // the slot afterwards is dropped.
  virtual void vPassOn(MessagePtr& /*request*/, int /*protocol*/) {}
  // Where a complete request's surplus goes (null: dropped).
  virtual std::vector<uint8_t>* poSurplusStore() { return nullptr; }
  // State 7: write the output message or the error reply (to 8 once written).
  virtual void vWrite() {}
  // State 8, after the reset of the receive side.
  virtual void vRequestEnded() {}
  // State 9.
  virtual void vHandleError() { vErrorHandler(m_eResultCode); }

  uint32_t m_u32State = E_STATE_OPEN;
  eResult m_eResultCode = E_TCP_OK;
  MessagePtr m_poReceiveMessage;   // collects every byte of the current request
  MessagePtr m_poOutputMessage;    // the reply or notice to write next
  MessagePtr m_poIncomingMessage;  // the message just taken from a channel (UDP)
  TavoHeader m_oHeader;            // of the current request, or of an error reply
  int m_s32Socket = -1;            // of a TCP connection
  std::string m_oPeerIp;
  uint16_t m_u16PeerPort = 0;
  uint32_t m_u32DataLen = 0;
  uint32_t m_u32ReceivedCount = 0;
  std::vector<uint8_t> m_oErrorReply;  // an encoded header waiting to be written
  const EnumThreadID m_eThreadId;
  const std::string m_oName;
  EnumMsgCmd m_eBusyBy = static_cast<EnumMsgCmd>(-1);
  int m_s32BusyCounter = 0;  // requests passed on and not yet answered
  Env& m_oEnv;
  std::chrono::steady_clock::time_point m_tRequestClock;
  // A request's line is deferred until its reply's line flushes both (TCP).
  bool m_bDeferRxLine = false;

 private:
  static bool bPrefixPossible(const std::vector<uint8_t>& bytes);
  void vLogRx(const char* kind, const std::string& text) const;
  void vEvaluateDataLen();
  void vHandOn();
  bool bHeaderEndReceived(const std::vector<uint8_t>& bytes);

  bool m_bHeaderComplete = false;
  // Leading bytes of the receive message known to hold no "/>": a header that
  // arrives in many reads is scanned once, not once per read.
  std::size_t m_uEndScanned = 0;

  static std::atomic<uint64_t> s_u64MaxRequestSize;
};
