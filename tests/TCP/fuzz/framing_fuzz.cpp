// Fuzzes the request framing of the protocol endpoints (jComHandlerBase)
// through its public and protected interface, the way a TCP connection
// drives it: the input is cut into reads, each read's bytes go to the
// receive message, the header is evaluated in state 3, and a complete
// request's surplus becomes the start of the next one. Checked after every
// step: the state is one the framing may leave; a complete request is exactly
// its header plus DATALEN within their bounds; a header still being collected
// is one that more bytes could complete; a header error builds a reply that
// parses and carries "Error".

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TCP/jComHandlerBase.h"
#include "utils/Debug.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "framing invariant broken: %s\n", what);
    std::abort();
  }
}

class Framing : public jComHandlerBase {
 public:
  Framing() : jComHandlerBase(E_THREAD_TCP_MULTI, Env::real()) { vSetState(E_STATE_IDLE); }

  // One read that brought `bytes`.
  void read(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>& data = m_poReceiveMessage->data();
    data.insert(data.end(), bytes.begin(), bytes.end());
    m_u32ReceivedCount += static_cast<uint32_t>(bytes.size());
    if (m_u32State == E_STATE_IDLE) {
      vSetState(E_STATE_HEADER);
    } else if (m_u32State == E_STATE_PAYLOAD) {
      if (!bHeaderComplete())
        vSetState(E_STATE_HEADER);
      else if (m_u32ReceivedCount >= u64RequestSize())
        vComplete();
    }
    settle();
  }

 private:
  void settle() {
    while (true) {
      checkState();
      switch (m_u32State) {
        case E_STATE_HEADER:
          if (m_u32ReceivedCount == 0) return;
          tavoHeaderStateMachine();
          if (m_u32State == E_STATE_COMPLETE) vComplete();
          break;
        case E_STATE_PAYLOAD:
          checkCollecting();
          return;
        case E_STATE_COMPLETE:
          vNextRequest();
          break;
        case E_STATE_ERROR:
          checkError();
          vNextRequest();
          break;
        case E_STATE_RESET:
          vNextRequest();
          break;
        default:
          return;  // idle
      }
    }
  }

  void vComplete() {
    vSplitSurplus(m_oSurplus);
    const std::vector<uint8_t>& data = m_poReceiveMessage->data();
    check(bHeaderComplete(), "a complete request has a complete header");
    check(m_oHeader.size() <= kMaxHeaderSize, "header within its bound");
    check(m_u32DataLen <= u64GetMaxRequestSize(), "DATALEN within its bound");
    check(data.size() == u64RequestSize(), "a complete request is header plus DATALEN");
    check(m_oHeader.getDirection() == E_DIR_REQUEST, "a complete request is a request");
    TavoHeader again;
    check(again.fromVector(data) == 0 && again.size() == m_oHeader.size(), "its header parses again");
    vSetState(E_STATE_COMPLETE);
  }

  void checkCollecting() const {
    const std::vector<uint8_t>& data = m_poReceiveMessage->data();
    check(m_u32ReceivedCount == data.size(), "received count");
    if (bHeaderComplete()) {
      check(data.size() < u64RequestSize(), "payload still short");
      return;
    }
    check(data.size() < kMaxHeaderSize, "a header is collected only up to its bound");
    TavoHeader h;
    const int rc = h.fromVector(data);
    check(rc != 0 && rc != TavoHeader::kMalformed && rc != TavoHeader::kDuplicate &&
              rc != TavoHeader::kTooManyAttributes,
          "only a header that more bytes can complete is collected");
  }

  void checkError() {
    const eResult code = eGetResult();
    check(code == E_TCP_HEADER_GENERAL || code == E_TCP_HEADER_NOT_REQUEST || code == kResultRefused,
          "framing errors");
    if (code == kResultRefused) return;
    vErrorHandlerHeader(code);
    check(m_u32State == E_STATE_WRITE, "a header error is answered");
    TavoHeader reply;
    std::string error;
    check(reply.fromVector(m_oErrorReply) == 0 && reply.size() == m_oErrorReply.size(), "the reply parses");
    check(reply.getAttribute("Error", error) == 0 && !error.empty(), "the reply carries Error");
    check(reply.getDirection() == E_DIR_REPLY_ERROR, "the reply is an error reply");
  }

  void checkState() const {
    check(m_u32State <= E_STATE_ERROR, "state within the enumeration");
    check(m_u32State != E_STATE_OPEN && m_u32State != E_STATE_LISTEN && m_u32State != E_STATE_OUTPUT &&
              m_u32State != E_STATE_WRITE,
          "framing leaves no transport state");
  }

  // Like a connection after the reply: the surplus starts the next request.
  void vNextRequest() {
    vResetData();
    if (m_oSurplus.empty()) {
      vSetState(E_STATE_IDLE);
      return;
    }
    m_poReceiveMessage->data().swap(m_oSurplus);
    m_oSurplus.clear();
    m_u32ReceivedCount = static_cast<uint32_t>(m_poReceiveMessage->getDataSize());
    vSetState(E_STATE_HEADER);
  }

  std::vector<uint8_t> m_oSurplus;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_DebugMsgOn = 0;
  jComHandlerBase::vSetMaxRequestSize(1u << 16);  // small enough for inputs to complete requests
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Framing framing;
  while (input.remaining_bytes() > 0) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(1, 512);
    framing.read(input.ConsumeBytes<uint8_t>(length));
  }
  return 0;
}
