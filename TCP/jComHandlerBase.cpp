#include "TCP/jComHandlerBase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "MessageQueue/SecretMask.h"
#include "MessageQueue/TavoReply.h"
#include "utils/Debug.h"

std::atomic<uint64_t> jComHandlerBase::s_u64MaxRequestSize{jComHandlerBase::kDefaultMaxRequestSize};

namespace {

const char kDataLen[] = "DATALEN";
const char kError[] = "Error";
constexpr std::size_t kTxLogLimit = 400;

// Element names a header may start with.
const char* const kElements[] = {"TAVO", "TRG", "TOk", "TErr"};

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isElementChar(uint8_t c) { return std::isalnum(c) || c == '_'; }

enum class DataLen { Absent, NotPositive, Valid, TooLarge, Invalid };

// DATALEN as a decimal count; a sign, a number too large to count, or text that
// is no number is refused here rather than left to wrap.
DataLen readDataLen(const TavoHeader& header, uint64_t& value) {
  std::string text;
  if (header.getAttribute(kDataLen, text) != TavoHeader::kFound) return DataLen::Absent;
  std::size_t i = 0;
  while (i < text.size() && isBlank(static_cast<uint8_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return DataLen::Invalid;
  uint64_t n = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return DataLen::Invalid;
    if (n > (UINT64_MAX - 9) / 10) return negative ? DataLen::NotPositive : DataLen::TooLarge;
    n = n * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (negative || n == 0) return DataLen::NotPositive;
  value = n;
  return DataLen::Valid;
}

std::string bytesAsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

jComHandlerBase::jComHandlerBase(EnumThreadID id, Env& env)
    : m_eThreadId(id), m_oName(Message::pcGetThreadName(id)), m_oEnv(env) {
  vResetData();
}

jComHandlerBase::~jComHandlerBase() = default;

void jComHandlerBase::vResetData() {
  m_oErrorReply.clear();
  m_u32DataLen = 0;
  m_u32ReceivedCount = 0;
  m_bHeaderComplete = false;
  m_uEndScanned = 0;
  vResetTimestamp();
  if (m_poReceiveMessage)
    m_poReceiveMessage->vInit();
  else
    m_poReceiveMessage.reset(new Message());
}

// Bytes without "/>" that more bytes could still make a header: a "<", then an
// element name we know (or the start of one), then a blank or "/".
bool jComHandlerBase::bPrefixPossible(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  if (bytes[0] != '<') return false;
  std::size_t end = 1;
  while (end < bytes.size() && isElementChar(bytes[end])) ++end;
  const std::string element(bytes.begin() + 1, bytes.begin() + end);
  if (end < bytes.size()) {
    // The element name has ended: it must be one we know, followed by a blank or "/".
    const bool known = std::find(std::begin(kElements), std::end(kElements), element) != std::end(kElements);
    return known && (isBlank(bytes[end]) || bytes[end] == '/');
  }
  for (const char* name : kElements) {
    if (element.size() <= std::strlen(name) && element.compare(0, element.size(), name, element.size()) == 0)
      return true;
  }
  return false;
}

// Only the bytes that came since the last look are scanned; one byte back, since
// a "/" may have ended the last read.
bool jComHandlerBase::bHeaderEndReceived(const std::vector<uint8_t>& bytes) {
  static const uint8_t kEnd[] = {'/', '>'};
  if (m_uEndScanned > bytes.size()) m_uEndScanned = 0;
  const std::size_t from = m_uEndScanned > 0 ? m_uEndScanned - 1 : 0;
  const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(from);
  if (std::search(start, bytes.end(), std::begin(kEnd), std::end(kEnd)) != bytes.end()) return true;
  m_uEndScanned = bytes.size();
  return false;
}

void jComHandlerBase::vLogRx(const char* kind, const std::string& text) const {
  const bool deferred = m_bDeferRxLine && std::strcmp(kind, "RxDataOk") == 0;
  (deferred ? debugPrintfDeferred : debugPrintf)("\n[%s]: %s(%s:%d):\n%s", m_oName.c_str(), kind, m_oPeerIp.c_str(),
                                              m_u16PeerPort, maskSecrets(text).c_str());
}

void jComHandlerBase::tavoHeaderStateMachine() {
  std::vector<uint8_t>& bytes = m_poReceiveMessage->data();
  // Blanks between requests (a client ending each header with a line break) are
  // no request of their own.
  const auto first = std::find_if_not(bytes.begin(), bytes.end(), isBlank);
  bytes.erase(bytes.begin(), first);
  m_u32ReceivedCount = static_cast<uint32_t>(bytes.size());
  if (bytes.empty()) {
    vSetState(E_STATE_RESET);
    return;
  }

  // Without "/>" no parse can succeed: the header is collected while it can still
  // become one, and parsed once its end is there.
  const bool endReceived = bHeaderEndReceived(bytes);
  if (!endReceived && bytes.size() < kMaxHeaderSize && bPrefixPossible(bytes)) {
    m_oHeader.clear();  // as a failed parse leaves it: a time-out now gets a bare reply
    m_bHeaderComplete = false;
    vSetState(E_STATE_PAYLOAD);
    return;
  }
  if (!endReceived || tavoHeaderFromMessage(m_oHeader, *m_poReceiveMessage) != 0) {
    vLogRx("RxDataErr", bytesAsText(bytes));
    m_oHeader.clear();
    m_oHeader.setDirection(E_DIR_REPLY_ERROR);
    vSetError(E_TCP_HEADER_GENERAL);
    return;
  }
  m_bHeaderComplete = true;

  if (m_oHeader.getDirection() != E_DIR_REQUEST) {
    vLogRx("RxDataErr", std::string(bytes.begin(), bytes.begin() + m_oHeader.size()));
    const EnumMsgCmd command = m_oHeader.getCommand();
    m_oHeader.clear();
    m_oHeader.setCommand(command);
    m_oHeader.setDirection(E_DIR_REPLY_ERROR);
    vSetError(E_TCP_HEADER_NOT_REQUEST);
    return;
  }
  vEvaluateDataLen();
}

void jComHandlerBase::vEvaluateDataLen() {
  uint64_t length = 0;
  switch (readDataLen(m_oHeader, length)) {
    case DataLen::NotPositive:
      vLogRx("RxDataErr", m_oHeader.toString());
      vSetError(kResultRefused);
      return;
    case DataLen::Invalid:
      vLogRx("RxDataErr", m_oHeader.toString());
      vSetError(E_TCP_HEADER_GENERAL);
      return;
    case DataLen::Absent:
      vLogRx("RxDataOk", m_oHeader.toString());
      m_u32DataLen = 0;
      vSetState(E_STATE_COMPLETE);
      return;
    case DataLen::TooLarge:
      length = UINT64_MAX;
      break;
    case DataLen::Valid:
      break;
  }
  if (length > u64GetMaxRequestSize()) {
    vLogRx("RxDataErr", m_oHeader.toString());
    debugPrintf("[%s]: DATALEN %s above the request limit %llu", m_oName.c_str(),
                length == UINT64_MAX ? "beyond count" : std::to_string(length).c_str(),
                static_cast<unsigned long long>(u64GetMaxRequestSize()));
    vRefuseTooLarge();
    return;
  }
  vLogRx("RxDataOk", m_oHeader.toString());
  m_u32DataLen = static_cast<uint32_t>(length);
  vSetState(m_u32ReceivedCount < u64RequestSize() ? E_STATE_PAYLOAD : E_STATE_COMPLETE);
}

void jComHandlerBase::vSplitSurplus(std::vector<uint8_t>& rest) {
  std::vector<uint8_t>& bytes = m_poReceiveMessage->data();
  const uint64_t size = u64RequestSize();
  if (bytes.size() <= size) return;
  rest.insert(rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.end());
  bytes.resize(static_cast<std::size_t>(size));
  m_u32ReceivedCount = static_cast<uint32_t>(bytes.size());
}

void jComHandlerBase::vRequestStep() {
  switch (m_u32State) {
    case E_STATE_OPEN:
      vOpenDevice();
      break;

    case E_STATE_IDLE:
      vTakeOutput();
      if (m_poOutputMessage)
        vSetState(E_STATE_OUTPUT);
      else
        vReadRequest();
      break;

    case E_STATE_HEADER:
      if (m_u32ReceivedCount != 0) {
        tavoHeaderStateMachine();
        vHeaderEvaluated();
      }
      break;

    case E_STATE_PAYLOAD:
      vReadPayload();
      break;

    case E_STATE_COMPLETE:
      vHandOn();
      break;

    case E_STATE_OUTPUT:
      if (m_poOutputMessage) vSetState(E_STATE_WRITE);
      break;

    case E_STATE_WRITE:
      vWrite();
      break;

    case E_STATE_RESET:
      vResetData();
      // Each request starts clean: an earlier header error must not keep a later
      // peer close from ending a connection.
      m_eResultCode = E_TCP_OK;
      vRequestEnded();
      vSetState(E_STATE_IDLE);
      break;

    case E_STATE_ERROR:
      vHandleError();
      break;

    default:
      break;
  }
}

// The request goes on with the header parsed here, so that the command thread
// does not parse it again.
void jComHandlerBase::vHandOn() {
  std::vector<uint8_t> dropped;
  std::vector<uint8_t>* store = poSurplusStore();
  vSplitSurplus(store ? *store : dropped);
  const int protocol = m_oHeader.getProtocol();
  if (protocol != TavoHeader::kProtocolText && protocol != TavoHeader::kProtocolBinaryTrigger) {
    vSetError(E_TCP_HEADER_PROTOCOL_TYPE);
    return;
  }
  m_poReceiveMessage->configure(m_oHeader);
  m_poReceiveMessage->setSourceIpPortStr(m_oPeerIp, m_u16PeerPort);
  vShapeRequest(*m_poReceiveMessage, protocol);
  m_poReceiveMessage->sendNextToAndGetReply(E_THREAD_COMMAND);
  vPassOn(m_poReceiveMessage, protocol);
  m_poReceiveMessage.reset();
  vSetState(E_STATE_RESET);
}

bool jComHandlerBase::checkBusyAndRedirectTAVO(MessagePtr& request) {
  if (!request || request->m_stThreadMsg.eDir != E_DIR_REQUEST) return false;
  ++m_s32BusyCounter;
  if (m_s32BusyCounter == 1) {
    m_eBusyBy = request->m_stThreadMsg.eMsgCmd;
    return false;
  }
  tavoreply::makeErrorReply(m_oHeader, request, E_TCP_DEVICE_BUSY);
  request->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  debugPrintf("%s: Handler busy (by %s)", m_oName.c_str(), toStringECmd(m_eBusyBy));
  return true;
}

void jComHandlerBase::decrementBusyCounter(const Message& written) {
  if (isReply(written) && m_s32BusyCounter > 0) --m_s32BusyCounter;
}

void jComHandlerBase::vErrorHandler(eResult code) {
  switch (tcpResultGroup(code)) {
    case 0x1000:
      vErrorHandlerDevice();
      break;
    case 0x2000:
      vErrorHandlerHeader(code);
      break;
    default:
      vSetState(E_STATE_RESET);
      break;
  }
}

void jComHandlerBase::vErrorHandlerDevice() { vSetState(E_STATE_OPEN); }

void jComHandlerBase::vErrorHandlerHeader(eResult code) {
  // An error reply has no payload: a DATALEN copied from the request would make
  // the client wait for bytes that never come.
  m_oHeader.removeAttribute(kDataLen);
  m_oHeader.setDirection(E_DIR_REPLY_ERROR);
  m_oHeader.setAttribute(kError, tcpHeaderErrorText(code));
  m_oErrorReply.clear();
  m_oHeader.toVector(m_oErrorReply);
  vSetState(E_STATE_WRITE);
}

void jComHandlerBase::vPrintTxHeaderInfo(const uint8_t* bytes, std::size_t length,
                                         const std::string& ip, uint16_t port) const {
  if (bytes == nullptr || length == 0) return;
  const std::size_t window = std::min(length, kTxLogLimit);
  std::size_t shown = window;
  for (std::size_t i = 0; i < window; ++i) {
    if (bytes[i] == '/' && i + 1 < length && bytes[i + 1] == '>') {
      shown = i + 2;
      break;
    }
  }
  // One flushed write, before the reply leaves: with it goes its request's deferred line.
  const std::string text = maskSecrets(std::string(reinterpret_cast<const char*>(bytes), shown));
  if (port != 0 || !ip.empty())
    debugPrintf("[%s]: TxData(%s:%d): \n%s", m_oName.c_str(), ip.c_str(), port, text.c_str());
  else
    debugPrintf("[%s]: TxData: \n%s", m_oName.c_str(), text.c_str());
}

void jComHandlerBase::vResetTimestamp() { m_tRequestClock = m_oEnv.steadyNow(); }

bool jComHandlerBase::bElapsedMoreThan(int seconds) const {
  const auto elapsed = m_oEnv.steadyNow() - m_tRequestClock;
  const int64_t whole =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000000;
  return whole > seconds;
}
