/*
 * Keeps a message's route, payload and peer address. The route is a fixed array with two counters:
 * destSize grows as entries are added, destIndex moves along them as the message is handed on.
 * Entry 0 starts as the placeholder E_THREAD_SOURCE; prepareForSending replaces it with the
 * sender's id and steps to the next entry, and assertDestination compares the entry reached with
 * the thread that got the message. Insertions go right behind the current entry, so the hops after
 * it keep their order. Message and anonymous thread ids come from atomic counters shared by the
 * whole process.
 */
#include "MessageQueue/Message.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "utils/Debug.h"

std::atomic<uint32_t> Message::s_u32NextMessageId{1};
std::atomic<uint32_t> Message::s_u32NextAnonymousId{64};
std::atomic<bool> Message::s_bVexaloRouting{false};

namespace {

constexpr unsigned kMax = ThreadMsg::MAX_DESTINATIONS;

}  // namespace

Message::Message() { vInit(); }

MessagePtr Message::make(EnumDirection dir, EnumMsgFormat format, EnumMsgCmd cmd,
                         std::initializer_list<EnumThreadID> route) {
  MessagePtr message(new Message());
  ThreadMsg& m = message->m_stThreadMsg;
  m.eDir = dir;
  m.eMsgFormat = format;
  m.eMsgCmd = cmd;
  // The constructor has already filled entry 0, so the route starts at entry 1: {A, B} gives
  // source, A, B with destSize 3. That leaves room for 15 ids; a further one is left out with an
  // error line.
  for (EnumThreadID id : route) message->appendDestination(id);
  return message;
}

void Message::vInit() {
  ThreadMsg& m = m_stThreadMsg;
  m_oData.clear();
  m_poParsedHeader.reset();
  m.eMsgFormat = E_FORMAT_UNKNOWN;
  m.eMsgCmd = E_CMD_UNKNOWN;
  m.u32MsgParam = 0;
  m.u32MsgLen = 0;
  m.u32MsgPointer = 0;
  m.eResultCode = E_TCP_OK;
  m.eTokenRouting = E_TOKEN_ROUTING_NONE;
  m.u32ReportIp = 0;
  m.u32SourceIp = 0;
  m.u16SourcePort = 0;
  m.u32Connection = 0;
  getNewID();
  for (EnumThreadID& d : m.eDestinations) d = E_THREAD_UNKNOWN;
  m.destIndex = 0;
  m.destSize = 0;
  // Needs destSize zeroed first, so that the placeholder lands in entry 0. A fresh message
  // therefore has destIndex 0 and destSize 1.
  appendDestination(E_THREAD_SOURCE);
}

uint32_t Message::getNewID() {
  // fetch_add returns the value before the addition, so two threads cannot draw the same id until
  // the 32-bit counter wraps.
  m_stThreadMsg.u32MsgID = s_u32NextMessageId.fetch_add(1);
  return m_stThreadMsg.u32MsgID;
}

EnumThreadID Message::generateNextAnonymousThreadId() {
  const uint32_t n = s_u32NextAnonymousId.fetch_add(1);
  // The low six bits plus 0x40 keep the id within 64 to 127: 127 stays 127, 128 becomes 64 again.
  // An id thus comes back after 64 calls.
  return static_cast<EnumThreadID>((n & 0x3F) | 0x40);
}

// Route -----------------------------------------------------------------------------

namespace {

EnumThreadID entryAt(const ThreadMsg& m, int index) {
  // The index is signed because previousDestination passes -1 when destIndex is 0.
  if (index < 0 || index >= static_cast<int>(kMax)) return E_THREAD_UNKNOWN;
  return m.eDestinations[index];
}

}  // namespace

EnumThreadID Message::source() const { return entryAt(m_stThreadMsg, 0); }

EnumThreadID Message::previousDestination() const {
  return entryAt(m_stThreadMsg, m_stThreadMsg.destIndex - 1);
}

EnumThreadID Message::currentDestination() const {
  return entryAt(m_stThreadMsg, m_stThreadMsg.destIndex);
}

EnumThreadID Message::nextDestination() const {
  return entryAt(m_stThreadMsg, m_stThreadMsg.destIndex + 1);
}

bool Message::isLastDestination() const {
  return m_stThreadMsg.destIndex + 1 == m_stThreadMsg.destSize;
}

unsigned Message::destinationsSize() const { return m_stThreadMsg.destSize; }

bool Message::hasRoomFor(unsigned entries, EnumThreadID id) const {
  // Tested for all entries before the first is written: with 15 in the route, a request for two is
  // refused whole (17 > 16) instead of adding one.
  if (m_stThreadMsg.destSize + entries <= kMax) return true;
  debugPrintf("[Error][MessageQueue/Message:196] Route full, (%s) not added",
              pcGetThreadName(id));
  vPrintMsg();
  return false;
}

bool Message::appendDestination(EnumThreadID id) {
  if (!hasRoomFor(1, id)) return false;
  m_stThreadMsg.eDestinations[m_stThreadMsg.destSize++] = id;
  return true;
}

// The caller must have checked hasRoomFor; there is no bounds check here.
void Message::insertAfterCurrent(EnumThreadID id) {
  ThreadMsg& m = m_stThreadMsg;
  // An index past the end (after a failed advance) appends at the end.
  const unsigned at = std::min<unsigned>(m.destIndex + 1u, m.destSize);
  // Shifts from the back so that no entry is overwritten before it is copied. With S, A, B and
  // destIndex 1, inserting X moves B to entry 3 and puts X in entry 2.
  for (unsigned i = m.destSize; i > at; --i) m.eDestinations[i] = m.eDestinations[i - 1];
  m.eDestinations[at] = id;
  ++m.destSize;
}

bool Message::sendNextTo(EnumThreadID id) {
  if (!hasRoomFor(1, id)) return false;
  insertAfterCurrent(id);
  return true;
}

bool Message::sendNextToAndGetReply(EnumThreadID id) {
  if (!hasRoomFor(2, id)) return false;
  // Both insertions go behind the current entry, so the later one ends up in front. S, A, B
  // standing at A becomes S, A, A, B and then S, A, X, A, B: X answers to A before B gets the
  // message.
  insertAfterCurrent(currentDestination());
  insertAfterCurrent(id);
  return true;
}

void Message::setFirstDestination(EnumThreadID id) {
  ThreadMsg& m = m_stThreadMsg;
  if (m.destIndex != 0) return;
  for (unsigned i = 0; i < m.destSize; ++i) {
    // Replaces the placeholder wherever it stands, so a route that ends in E_THREAD_SOURCE leads
    // back to the sender.
    if (m.eDestinations[i] == E_THREAD_SOURCE) m.eDestinations[i] = id;
  }
}

void Message::prepareForSending(EnumThreadID senderId) {
  // Must come before the advance, as it acts only while destIndex is 0. On later hops it changes
  // nothing.
  setFirstDestination(senderId);
  redirectOnVexalo();
  advanceDestination();
}

void Message::advanceDestination() {
  ThreadMsg& m = m_stThreadMsg;
  // Never past the array: the hop there reads E_THREAD_UNKNOWN and finds no channel.
  if (m.destIndex < kMax) ++m.destIndex;
  // The index stays advanced after the report: a route of 2 left at its last entry ends with
  // destIndex 2, where isLastDestination is false.
  if (m.destIndex >= m.destSize) {
    debugPrintf("[Error][MessageQueue/Message:237] (m_stThreadMsg.destIndex >= m_stThreadMsg.destSize)");
    vPrintMsg();
  }
}

// Only reports a mismatch; the message is neither changed nor stopped.
void Message::assertDestination(EnumThreadID receiverId) const {
  if (m_stThreadMsg.eMsgCmd == E_CMD_PRINT_DEBUG_MSG_SE) return;
  const EnumThreadID current = currentDestination();
  if (current == receiverId) return;
  debugPrintf("[Error][MessageQueue/Message:111] Found message (%s,Id:%d) on thread (%s), but destination is (%s)",
              toStringECmd(m_stThreadMsg.eMsgCmd), static_cast<int>(m_stThreadMsg.u32MsgID),
              pcGetThreadName(receiverId), pcGetThreadName(current));
  vPrintMsg();
}

void Message::redirectOnVexalo() {
  // The bridge to the Vexalo side is never switched on in this system.
  if (!s_bVexaloRouting.load()) return;
}

void Message::setVexaloRouting(bool on) { s_bVexaloRouting.store(on); }

// Payload ---------------------------------------------------------------------------

uint8_t* Message::getDataPointer() { return m_oData.empty() ? nullptr : m_oData.data(); }

const uint8_t* Message::getDataPointer() const {
  return m_oData.empty() ? nullptr : m_oData.data();
}

std::string Message::getDataString() const {
  return std::string(m_oData.begin(), m_oData.end());
}

// The bytes must not lie in this message's own payload, which is emptied before they are copied.
void Message::setData(const void* bytes, std::size_t length) {
  m_oData.clear();
  appendData(bytes, length);
}

void Message::setData(const std::string& text) { setData(text.data(), text.size()); }

// Null counts as length zero and empties the payload. The text ends at its first zero byte, so
// binary data needs the form with a length.
void Message::setData(const char* text) { setData(text, text ? std::strlen(text) : 0); }

// An empty vector empties the payload, as a zero length does.
void Message::setData(const std::vector<uint8_t>& bytes) { setData(bytes.data(), bytes.size()); }

void Message::appendData(const void* bytes, std::size_t length) {
  // Returns before the pointer is used, so null is allowed with length zero.
  if (length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  m_oData.insert(m_oData.end(), p, p + length);
}

void Message::appendData(const std::string& text) { appendData(text.data(), text.size()); }

void Message::appendData(const std::vector<uint8_t>& bytes) {
  appendData(bytes.data(), bytes.size());
}

void Message::appendStringIncludingNull(const std::string& text) {
  appendData(text.c_str(), text.size() + 1);
}

bool Message::usesSharedMemory() const {
  return m_stThreadMsg.u32MsgPointer == SHARED_MEMORY_MARK;
}

bool Message::shouldUseSharedMemory() const {
  return m_oData.size() >= SHARED_MEMORY_MIN && m_oData.size() <= SHARED_MEMORY_MAX;
}

// Peer address ----------------------------------------------------------------------

void Message::setSourceIpStr(const std::string& dotted) {
  in_addr addr{};
  // Text that is not a dotted IPv4 address leaves the old address in place.
  if (inet_pton(AF_INET, dotted.c_str(), &addr) == 1) m_stThreadMsg.u32SourceIp = addr.s_addr;
}

void Message::setSourceIpPortStr(const std::string& dotted, uint16_t port) {
  setSourceIpStr(dotted);
  m_stThreadMsg.u16SourcePort = htons(port);
}

std::string Message::getSourceIpStr() const {
  in_addr addr{};
  addr.s_addr = m_stThreadMsg.u32SourceIp;
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &addr, text, sizeof text) == nullptr) return "-";
  return text;
}

uint16_t Message::getSourcePort() const { return ntohs(m_stThreadMsg.u16SourcePort); }

void Message::setSourceOf(const Message& request) {
  m_stThreadMsg.u32SourceIp = request.m_stThreadMsg.u32SourceIp;
  m_stThreadMsg.u16SourcePort = request.m_stThreadMsg.u16SourcePort;
  m_stThreadMsg.u32Connection = request.m_stThreadMsg.u32Connection;
}

void checkMessageIdle(bool& idle, const MessagePtr& message) {
  // The flag is never set back to true here, so one flag can be passed along several messages.
  if (message) idle = false;
}
