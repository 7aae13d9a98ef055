/*
 * Reads, edits and writes protocol headers shaped like a single XML element. The reading methods
 * all lead to one fromBytes, which clears the object, runs parse and clears again on failure.
 * Attributes stay in order in m_attributes while m_index maps each name to its position there, so
 * adding or removing one must update both. A binary-trigger header carries its direction in the
 * element name and has a fixed command, which is why the command and direction methods branch on
 * m_binary. The static methods at the end translate codes and texts and read flags from the
 * command table.
 */
#include "platform/tavo/TavoHeader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/tavo/CommandInfo.h"
#include "platform/tavo/TextCodec.h"

namespace {

const char kDir[] = "DIR";
const char kCmd[] = "CMD";
const char kProtocol[] = "PROTOCOL";

// A header is looked for only this far; a longer one is not accepted.
constexpr size_t kMaxHeaderSize = 1 << 20;

struct DirText {
  EnumDirection dir;
  const char* text;
};
const DirText kDirTexts[] = {
    {tavo::kDirRequest, "Request"},
    {tavo::kDirReplyOk, "ReplyOk"},
    {tavo::kDirReplyError, "ReplyError"},
    {tavo::kDirSingleEnded, "SingleEnded"},
    {tavo::kDirUnknown, "Unknown"},
};

// Element names of the binary trigger protocol, after "<T".
struct BinaryTag {
  EnumDirection dir;
  std::string_view tag;
};
const BinaryTag kBinaryTags[] = {
    {tavo::kDirRequest, "RG"},
    {tavo::kDirReplyOk, "Ok"},
    {tavo::kDirReplyError, "Err"},
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The reader and setAttribute share this test, so a name the setter accepts ends at the same place
// when it is read back.
bool isNameChar(char c) {
  return !isBlank(c) && c != '=' && c != '"' && c != '\'' && c != '<' && c != '>' && c != '&' &&
         c != '\0';
}

bool isValidName(const std::string& name) {
  // all_of is true for an empty range, so the empty name needs its own test.
  return !name.empty() && std::all_of(name.begin(), name.end(), isNameChar);
}

std::string_view binaryTag(EnumDirection dir) {
  for (const BinaryTag& t : kBinaryTags)
    if (t.dir == dir)
      return t.tag;
  // A direction without a tag, such as kDirSingleEnded, is written as a request.
  return kBinaryTags[0].tag;
}

// Offset of the first "/>" in [from, length), or length when there is none.
size_t findEnd(const char* data, size_t from, size_t length) {
  const size_t limit = std::min(length, kMaxHeaderSize);
  for (size_t i = from; i + 1 < limit;) {
    // The search stops one byte before the limit, so data[i + 1] below stays inside the buffer.
    const void* slash = std::memchr(data + i, '/', limit - 1 - i);
    if (slash == nullptr)
      break;
    i = static_cast<size_t>(static_cast<const char*>(slash) - data);
    if (data[i + 1] == '>')
      return i;
    // This slash was not part of an end, as in a value like a/b, so the search goes on behind it.
    ++i;
  }
  return length;
}

}  // namespace

int TavoHeader::fromVector(const std::vector<uint8_t>& bytes) {
  return fromBytes(bytes.data(), bytes.size());
}

int TavoHeader::fromString(const std::string& text) {
  return fromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int TavoHeader::fromBytes(const uint8_t* data, size_t length) {
  return fromBytes(data, length, kMaxAttributes);
}

int TavoHeader::fromBytes(const uint8_t* data, size_t length, size_t maxAttributes) {
  clear();
  // An empty vector may hand over a null pointer, which counts as no header.
  const int rc =
      data == nullptr ? kNoHeader : parse(reinterpret_cast<const char*>(data), length, maxAttributes);
  // parse fills the members as it goes, so a failure halfway would otherwise leave the attributes
  // read so far.
  if (rc != 0)
    clear();
  return rc;
}

// Grammar: "<" element { blank+ name blank* "=" blank* quoted-value } blank* "/>".
// The element is TAVO (text header) or one of the binary-trigger tags.
int TavoHeader::parse(const char* data, size_t length, size_t maxAttributes) {
  if (length < 2 || data[0] != '<')
    return kNoHeader;
  size_t pos = 1;
  // isalnum must not get a negative value, and char may be signed, hence the cast.
  while (pos < length && (std::isalnum(static_cast<unsigned char>(data[pos])) || data[pos] == '_'))
    ++pos;
  const std::string_view element(data + 1, pos - 1);
  if (element == "TAVO") {
    m_binary = false;
  } else if (element.size() > 1 && element[0] == 'T') {
    // For "<TRG" the element is "TRG"; without its T, "RG" is found in the table and gives a
    // request.
    auto it = std::find_if(std::begin(kBinaryTags), std::end(kBinaryTags),
                           [&](const BinaryTag& t) { return t.tag == element.substr(1); });
    if (it == std::end(kBinaryTags))
      return kUnknownElement;
    m_binary = true;
    m_binaryDir = it->dir;
  } else {
    return kUnknownElement;
  }

  // The first "/>" ends the header even inside quotes; a value cut there has no closing quote and
  // is reported as malformed.
  const size_t end = findEnd(data, pos, length);
  if (end == length)
    return kIncomplete;  // or no header end within the limit

  // Each round reads one attribute. In <TAVO A="1"/> the end is at offset 11: A and 1 are stored,
  // pos moves behind the closing quote to 11, and the next round leaves the loop.
  while (true) {
    const size_t blanks = pos;
    while (pos < end && isBlank(data[pos]))
      ++pos;
    if (pos == end)
      break;
    if (pos == blanks)
      return kMalformed;  // attributes are separated by blanks
    const size_t nameStart = pos;
    while (pos < end && isNameChar(data[pos]))
      ++pos;
    std::string name(data + nameStart, pos - nameStart);
    while (pos < end && isBlank(data[pos]))
      ++pos;
    if (name.empty() || pos == end || data[pos] != '=')
      return kMalformed;
    ++pos;
    while (pos < end && isBlank(data[pos]))
      ++pos;
    if (pos == end || (data[pos] != '"' && data[pos] != '\''))
      return kMalformed;
    const char quote = data[pos++];
    const void* close = std::memchr(data + pos, quote, end - pos);
    if (close == nullptr)
      return kMalformed;
    const size_t valueEnd = static_cast<size_t>(static_cast<const char*>(close) - data);
    // At the limit, a name already present is still reported as a duplicate; only a new one counts
    // as too many.
    if (m_attributes.size() >= maxAttributes)
      return m_index.count(name) != 0 ? kDuplicate : kTooManyAttributes;
    // One hash step finds a name given twice (which could mean either value) and indexes a new one.
    const auto added = m_index.try_emplace(name, m_attributes.size());
    if (!added.second)
      return kDuplicate;
    // The index holds its own copy of the name, so it can be moved from here. The value is
    // unescaped after its end was found in the raw text, so a quote produced by unescaping cannot
    // end it early.
    m_attributes.emplace_back(std::move(name),
                              tavo::unescape(std::string_view(data + pos, valueEnd - pos)));
    pos = valueEnd + 1;
  }
  // Adds the two characters of "/>": an end at offset 11 gives 13 bytes, and whatever follows the
  // header starts there.
  m_parsedSize = end + 2;
  return 0;
}

int TavoHeader::toVector(std::vector<uint8_t>& bytes) const {
  const std::string header = text();
  // The header goes in front of what the vector already holds, so a payload can be placed there
  // first.
  bytes.insert(bytes.begin(), header.begin(), header.end());
  return 0;
}

std::string TavoHeader::toString() const {
  return text();
}

// DIR and CMD first, then the other attributes in the order they were added.
std::string TavoHeader::text() const {
  std::string out;
  if (m_binary) {
    out += "<T";
    out += binaryTag(m_binaryDir);
  } else {
    out += "<TAVO";
  }
  auto append = [&out](const std::string& name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    tavo::appendEscaped(out, value);
    out += '"';
  };
  const std::string* dir = find(kDir);
  const std::string* cmd = find(kCmd);
  if (dir != nullptr)
    append(kDir, *dir);
  if (cmd != nullptr)
    append(kCmd, *cmd);
  // DIR and CMD are recognised by the address of their values, so they are not written a second
  // time.
  for (const Attribute& a : m_attributes)
    if (&a.second != dir && &a.second != cmd)
      append(a.first, a.second);
  out += "/>";
  return out;
}

size_t TavoHeader::size() const {
  // A header that was read reports the bytes it took in the input, which may contain more blanks
  // than text() would write; one built by setters is written out to be measured.
  return m_parsedSize != 0 ? m_parsedSize : text().size();
}

void TavoHeader::clear() {
  m_binary = false;
  m_binaryDir = tavo::kDirRequest;
  m_attributes.clear();
  m_index.clear();
  m_parsedSize = 0;
}

EnumMsgCmd TavoHeader::getCommand() const {
  if (m_binary)
    return tavo::kCmdTrigger;
  const std::string* text = find(kCmd);
  // A missing CMD and a text not in the table both give kCmdAll.
  return text == nullptr ? tavo::kCmdAll : commandFromText(*text);
}

void TavoHeader::setCommand(EnumMsgCmd cmd) {
  if (m_binary)
    return;
  // A command not in the table removes CMD, after which getCommand returns kCmdAll.
  const char* text = commandText(cmd);
  if (text == nullptr)
    removeAttribute(kCmd);
  else
    setAttribute(kCmd, text);
}

EnumDirection TavoHeader::getDirection() const {
  if (m_binary)
    return m_binaryDir;
  const std::string* text = find(kDir);
  return text == nullptr ? tavo::kDirUnknown : directionFromText(*text);
}

void TavoHeader::setDirection(EnumDirection dir) {
  if (m_binary)
    m_binaryDir = dir;
  else
    setAttribute(kDir, directionText(dir));
}

int TavoHeader::getProtocol() const {
  if (m_binary)
    return kProtocolBinaryTrigger;
  // getAttribute leaves the variable alone when PROTOCOL is absent, so such a header counts as
  // text. A value that is no number gives kProtocolUnknown.
  int protocol = kProtocolText;
  const int rc = getAttribute(kProtocol, protocol);
  return rc == kNotConvertible ? kProtocolUnknown : protocol;
}

// The pointer leads into m_attributes, so do not keep it while attributes are added or removed.
const std::string* TavoHeader::find(const std::string& name) const {
  const auto it = m_index.find(name);
  return it == m_index.end() ? nullptr : &m_attributes[it->second].second;
}

std::string* TavoHeader::find(const std::string& name) {
  // Casting const away is valid because this overload is called on a non-const object.
  return const_cast<std::string*>(static_cast<const TavoHeader*>(this)->find(name));
}

void TavoHeader::append(std::string name, std::string value) {
  // size() is read before the attribute is added, when it equals the position the new one will
  // get. The name must not be present yet; setAttribute makes sure of that with find.
  m_index.emplace(name, m_attributes.size());
  m_attributes.emplace_back(std::move(name), std::move(value));
}

bool TavoHeader::hasAttribute(const std::string& name) const {
  return find(name) != nullptr;
}

int TavoHeader::getAttribute(const std::string& name, int& value) const {
  const std::string* text = find(name);
  if (text == nullptr)
    return kAbsent;
  return tavo::parseNumber(*text, value) ? kFound : kNotConvertible;
}

int TavoHeader::getAttribute(const std::string& name, unsigned int& value) const {
  const std::string* text = find(name);
  if (text == nullptr)
    return kAbsent;
  return tavo::parseNumber(*text, value) ? kFound : kNotConvertible;
}

int TavoHeader::getAttribute(const std::string& name, std::string& value) const {
  const std::string* text = find(name);
  if (text == nullptr)
    return kAbsent;
  value = *text;
  return kFound;
}

int TavoHeader::setAttribute(const std::string& name, const std::string& value) {
  // Just the name is checked. A value may hold any text, since it is escaped when the header is
  // written.
  if (!isValidName(name))
    return -1;
  if (std::string* present = find(name))
    *present = value;
  else
    append(name, value);
  return 0;
}

int TavoHeader::setAttribute(const std::string& name, const char* value) {
  // A null pointer is stored as an empty value, because std::string must not be built from null.
  return setAttribute(name, std::string(value != nullptr ? value : ""));
}

int TavoHeader::setAttribute(const std::string& name, int value) {
  return setAttribute(name, std::to_string(value));
}

int TavoHeader::setAttribute(const std::string& name, unsigned int value) {
  return setAttribute(name, std::to_string(value));
}

int TavoHeader::setAttribute(const std::string& name, double value) {
  return setAttribute(name, tavo::formatNumber(value));
}

void TavoHeader::removeAttribute(const std::string& name) {
  const auto it = m_index.find(name);
  if (it == m_index.end())
    return;
  const size_t at = it->second;
  m_index.erase(it);
  m_attributes.erase(m_attributes.begin() + static_cast<std::ptrdiff_t>(at));
  // Positions behind the removed one move down by one: with A, B, C at 0, 1, 2, removing B must
  // leave C at 1, or find would return the wrong value.
  for (auto& entry : m_index)
    if (entry.second > at)
      --entry.second;
}

namespace {

bool hasFlag(EnumMsgCmd cmd, tavo::CommandFlag flag) {
  const tavo::CommandInfo* info = tavo::findCommand(cmd);
  // A command not in the table has no flag set, so the transport and busy queries answer false for
  // it.
  return info != nullptr && info->has(flag);
}

}  // namespace

bool TavoHeader::useForTCP(EnumMsgCmd cmd) {
  return hasFlag(cmd, tavo::ON_TCP);
}

bool TavoHeader::useForUDP(EnumMsgCmd cmd) {
  return hasFlag(cmd, tavo::ON_UDP);
}

bool TavoHeader::useForUart(EnumMsgCmd cmd) {
  return hasFlag(cmd, tavo::ON_UART);
}

bool TavoHeader::requiresWriteAccess(EnumMsgCmd cmd) {
  // The negation makes a command not in the table count as needing write access.
  return !hasFlag(cmd, tavo::READ_ONLY);
}

bool TavoHeader::causeBusy(EnumMsgCmd cmd) {
  return hasFlag(cmd, tavo::BUSY);
}

const char* TavoHeader::commandText(EnumMsgCmd cmd) {
  const tavo::CommandInfo* info = tavo::findCommand(cmd);
  return info == nullptr ? nullptr : info->text;
}

EnumMsgCmd TavoHeader::commandFromText(const std::string& text) {
  const tavo::CommandInfo* info = tavo::findCommand(std::string_view(text));
  return info == nullptr ? tavo::kCmdAll : info->cmd;
}

const char* TavoHeader::directionText(EnumDirection dir) {
  // Directions are compared as whole values, not bit by bit: 2 | 4 = 6 matches no row and gives
  // "Unknown".
  for (const DirText& d : kDirTexts)
    if (d.dir == dir)
      return d.text;
  return "Unknown";
}

EnumDirection TavoHeader::directionFromText(const std::string& text) {
  // The comparison is exact, so "request" in lower case gives kDirUnknown.
  for (const DirText& d : kDirTexts)
    if (text == d.text)
      return d.dir;
  return tavo::kDirUnknown;
}
