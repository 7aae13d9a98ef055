// The text dump of a message used in error reports, and the debug-text helpers.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Message.h"
#include "MessageQueue/SecretMask.h"
#include "utils/Debug.h"

namespace {

// A log line holds at most 8191 characters; a 20 MiB payload is not copied to cut it.
constexpr std::size_t kDumpedPayloadBytes = 8192;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

}  // namespace

std::string Message::toDebugString() const {
  const ThreadMsg& m = m_stThreadMsg;
  std::string out;
  out += format("this:          %p\n", static_cast<const void*>(this));
  out += format("eMsgCmd:       (0x%04x) %s\n", static_cast<unsigned>(m.eMsgCmd),
                toStringECmd(m.eMsgCmd));
  out += format("eMsgFormat:    %s\n", toStringEFormat(m.eMsgFormat));
  out += format("eDir:          %s\n", toStringEDir(m.eDir));
  out += format("destIndex:     %u\n", static_cast<unsigned>(m.destIndex));
  out += format("destSize:      %u\n", static_cast<unsigned>(m.destSize));
  out += format("eDestinations{%u}: ", static_cast<unsigned>(m.destSize));
  for (unsigned i = 0; i < m.destSize && i < ThreadMsg::MAX_DESTINATIONS; ++i) {
    const char* name = pcGetThreadName(m.eDestinations[i]);
    if (i == m.destIndex) {
      out += "[[[";
      out += name;
      out += "]]] ";
    } else {
      out += name;
      out += ' ';
    }
  }
  out += '\n';
  out += format("u32MsgLen:     %u\n", m.u32MsgLen);
  out += format("u32MsgID:      %u\n", m.u32MsgID);
  out += format("u32MsgPointer: 0x%08x\n", m.u32MsgPointer);
  out += format("u32MsgParam:   %u\n", m.u32MsgParam);
  const std::size_t shown = std::min(m_oData.size(), kDumpedPayloadBytes);
  out += "m_oData:       ";
  out += maskSecrets(std::string(m_oData.begin(), m_oData.begin() + shown));
  out += '\n';
  return out;
}

void Message::vPrintMsg() const { debugPrintf("%s", toDebugString().c_str()); }

void appendDebugString(Message& message, const std::string& tag, const std::string& text) {
  message.appendData("[" + tag + " " + text + " ]\n");
}

void appendDebugInfo(Message& message, const std::string& tag, const BoundedChannel& channel) {
  const BoundedChannelStats s = channel.stats();
  appendDebugString(message, tag,
                    format("Used:%u/%u Sent:%u Dropped:%u", s.capacity - s.credits, s.capacity,
                           s.sent, s.dropped));
}
