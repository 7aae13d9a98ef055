#pragma once
// The text header of the command protocol: <TAVO NAME="value" .../> at the
// start of a payload, or one of the short binary-trigger elements
// <TRG/> (request), <TOk/> (reply OK), <TErr/> (reply error).
// The wire grammar is in docs/protocol.md.
// One header belongs to one thread at a time; the static tables are
// read-only and may be used from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/tavo/TavoCodes.h"

class TavoHeader {
public:
  // Protocol numbers of getProtocol().
  static constexpr int kProtocolText = 0;
  static constexpr int kProtocolBinaryTrigger = 1;
  static constexpr int kProtocolUnknown = -1;

  // getAttribute results.
  static constexpr int kFound = 0;
  static constexpr int kAbsent = -1;
  static constexpr int kNotConvertible = 1;

  // fromBytes results other than 0. A header that is complete but cannot be
  // taken (kMalformed, kDuplicate, kTooManyAttributes) stays so however many
  // bytes follow; kIncomplete may still become one.
  static constexpr int kNoHeader = 1;            // no '<' at byte 0
  static constexpr int kUnknownElement = 2;
  static constexpr int kIncomplete = 3;          // no "/>" within the bound
  static constexpr int kMalformed = 4;
  static constexpr int kDuplicate = 5;           // a name given twice
  static constexpr int kTooManyAttributes = 6;   // more than kMaxAttributes

  // A parsed header carries at most this many attributes: far more than any
  // command uses, few enough that a hostile header costs little.
  static constexpr size_t kMaxAttributes = 256;

  TavoHeader() = default;
  ~TavoHeader() = default;

  // Parse the header at byte 0; scanning stops at the first "/>", so the
  // payload behind it is never read. Linear in the header's length. 0 on
  // success; otherwise one of the codes above and the header is left empty.
  int fromVector(const std::vector<uint8_t>& bytes);
  int fromString(const std::string& text);
  int fromBytes(const uint8_t* data, size_t length);
  // The same with another attribute bound, for tools and measurements that
  // take larger headers; everything that reads from outside uses the default.
  int fromBytes(const uint8_t* data, size_t length, size_t maxAttributes);

  // Inserts the header text in front of the bytes already in `bytes`. Returns 0.
  int toVector(std::vector<uint8_t>& bytes) const;
  std::string toString() const;

  // Byte length of the text the last parse consumed (the payload offset);
  // for a header that was not parsed, the length toVector would write.
  size_t size() const;

  // Back to an empty text header: no command, no direction, no attributes.
  void clear();

  // The command named by CMD; E_CMD_ALL when CMD is absent or unknown.
  // A binary-trigger header always gives E_CMD_TRIGGER.
  EnumMsgCmd getCommand() const;
  // Sets CMD to the command's text; a value without text removes CMD.
  // Ignored on a binary-trigger header.
  void setCommand(EnumMsgCmd cmd);

  // The direction named by DIR; E_DIR_UNKNOWN when absent or unknown.
  EnumDirection getDirection() const;
  void setDirection(EnumDirection dir);

  // 0 text header, 1 binary trigger; a text header with PROTOCOL="n" gives n,
  // and -1 when n is no number.
  int getProtocol() const;

  // 0 and the value filled when present and convertible; -1 and the value
  // unchanged when absent; 1 and the value unchanged when present but not
  // convertible. A number converts only when the whole text is read
  // (leading blanks allowed); an unsigned value takes no sign.
  int getAttribute(const std::string& name, int& value) const;
  int getAttribute(const std::string& name, unsigned int& value) const;
  int getAttribute(const std::string& name, std::string& value) const;
  bool hasAttribute(const std::string& name) const;

  // Add the attribute, or replace its value when present; 0. Numbers are
  // written in decimal, doubles with default stream formatting (6 digits).
  // A name the grammar cannot carry (empty, blanks, quotes, '=', '<', '>',
  // '&') is refused with -1. Any value is fine: it is escaped on output.
  int setAttribute(const std::string& name, const char* value);
  int setAttribute(const std::string& name, const std::string& value);
  int setAttribute(const std::string& name, int value);
  int setAttribute(const std::string& name, unsigned int value);
  int setAttribute(const std::string& name, double value);
  void removeAttribute(const std::string& name);

  // Per-command access tables. Any value is accepted: a value outside the
  // command table is allowed nowhere, needs write access and causes no busy.
  static bool useForTCP(EnumMsgCmd cmd);
  static bool useForUDP(EnumMsgCmd cmd);
  static bool useForUart(EnumMsgCmd cmd);
  static bool requiresWriteAccess(EnumMsgCmd cmd);
  static bool causeBusy(EnumMsgCmd cmd);

  // Protocol texts. commandText gives nullptr for a value without text,
  // commandFromText E_CMD_ALL for an unknown text.
  static const char* commandText(EnumMsgCmd cmd);
  static EnumMsgCmd commandFromText(const std::string& text);
  // "Request", "ReplyOk", "ReplyError", "SingleEnded"; "Unknown" otherwise.
  static const char* directionText(EnumDirection dir);
  static EnumDirection directionFromText(const std::string& text);

private:
  using Attribute = std::pair<std::string, std::string>;

  const std::string* find(const std::string& name) const;
  std::string* find(const std::string& name);
  void append(std::string name, std::string value);
  int parse(const char* data, size_t length, size_t maxAttributes);
  std::string text() const;

  bool m_binary = false;                    // a binary-trigger element
  EnumDirection m_binaryDir = tavo::kDirRequest;  // its direction, from the element name
  std::vector<Attribute> m_attributes;      // unescaped values, insertion order
  std::unordered_map<std::string, size_t> m_index;  // name -> position in m_attributes
  size_t m_parsedSize = 0;                  // 0: not parsed since the last clear
};
