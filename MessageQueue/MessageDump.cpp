// The text dump of a message used in error reports, and the debug-text helpers.

#include <algorithm>
#include <string>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Message.h"
#include "MessageQueue/SecretMask.h"
#include "utils/Debug.h"

namespace {

// A log line holds at most 8191 characters; a 20 MiB payload is not copied to cut it.
constexpr std::size_t kDumpedPayloadBytes = 8192;

}  // namespace

// Builds the text line by line without changing the message. The payload goes through maskSecrets
// as a copy, so the bytes still to be sent keep their real values.
std::string Message::toDebugString() const {
  const ThreadMsg& m = m_stThreadMsg;
  std::string out;
  out += formatText("this:          %p\n", static_cast<const void*>(this));
  out += formatText("eMsgCmd:       (0x%04x) %s\n", static_cast<unsigned>(m.eMsgCmd),
                    toStringECmd(m.eMsgCmd));
  out += formatText("eMsgFormat:    %s\n", toStringEFormat(m.eMsgFormat));
  out += formatText("eDir:          %s\n", toStringEDir(m.eDir));
  out += formatText("destIndex:     %u\n", static_cast<unsigned>(m.destIndex));
  out += formatText("destSize:      %u\n", static_cast<unsigned>(m.destSize));
  out += formatText("eDestinations{%u}: ", static_cast<unsigned>(m.destSize));
  // destSize is a public field, so the loop is also held to the array's size.
  for (unsigned i = 0; i < m.destSize && i < ThreadMsg::MAX_DESTINATIONS; ++i) {
    const char* name = pcGetThreadName(m.eDestinations[i]);
    // Marks the current hop, as in "A [[[B]]] C". No name is marked once destIndex has run past
    // the route.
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
  out += formatText("u32MsgLen:     %u\n", m.u32MsgLen);
  out += formatText("u32MsgID:      %u\n", m.u32MsgID);
  out += formatText("u32MsgPointer: 0x%08x\n", m.u32MsgPointer);
  out += formatText("u32MsgParam:   %u\n", m.u32MsgParam);
  // The cut comes before the copy and the masking, so both work on at most 8192 bytes however
  // large the payload is.
  const std::size_t shown = std::min(m_oData.size(), kDumpedPayloadBytes);
  out += "m_oData:       ";
  out += maskSecrets(std::string(m_oData.begin(), m_oData.begin() + shown));
  out += '\n';
  return out;
}

// The dump is passed as an argument and not as the format, because a payload may contain percent
// signs. A zero byte in a binary payload ends the printed text there.
void Message::vPrintMsg() const { debugPrintf("%s", toDebugString().c_str()); }

void appendDebugString(Message& message, const std::string& tag, const std::string& text) {
  message.appendData("[" + tag + " " + text + " ]\n");
}

void appendDebugInfo(Message& message, const std::string& tag, const BoundedChannel& channel) {
  // All four numbers come from this one snapshot. Used is what is missing from the full credit:
  // capacity 10 with 7 credits left prints "Used:3/10".
  const BoundedChannelStats s = channel.stats();
  appendDebugString(message, tag,
                    formatText("Used:%u/%u Sent:%u Dropped:%u", s.capacity - s.credits,
                               s.capacity, s.sent, s.dropped));
}
