/*
 * Turns a registry entry into one line of 19 tab-separated fields and back. Fields 2 and 4,
 * counted from 0, are the integers and the other 17 are texts, so both directions walk the same
 * positions with a separate text index. Texts are escaped on writing, which keeps tabs and line
 * breaks inside a value from splitting a field or a line.
 */
#include "platform/device/RegistryEntry.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace Device {

namespace {

constexpr size_t kFields = 19;
constexpr size_t kInteger1 = 2;
constexpr size_t kInteger2 = 4;

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // The backslash itself is doubled, or a text holding a backslash and a t would come back as
      // a tab.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool parseInteger(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  // strtol sets errno only on failure, so an old error has to be cleared first.
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

// The text fields in declaration order (the integers' places left out).
template <typename Entry>
auto textFields(Entry& e) {
  return std::array<decltype(&e.text1), 17>{
      &e.text1,  &e.text2,  &e.text3,  &e.text4,  &e.text5,  &e.text6,  &e.text7,  &e.text8, &e.text9,
      &e.text10, &e.text11, &e.text12, &e.text13, &e.text14, &e.text15, &e.text16, &e.text17};
}

}  // namespace

std::string RegistryEntry::toLine() const {
  const auto texts = textFields(*this);
  std::string line;
  size_t text = 0;
  for (size_t field = 0; field < kFields; ++field) {
    if (field != 0) line += '\t';
    if (field == kInteger1) {
      line += std::to_string(integer1);
    } else if (field == kInteger2) {
      line += std::to_string(integer2);
    } else {
      // The text index skips the integers: field 3 takes texts[2], field 5 takes texts[3].
      line += escape(*texts[text++]);
    }
  }
  return line;
}

bool RegistryEntry::fromLine(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      // Any other escaped character stands for itself; a lone backslash at the end of the line is
      // kept by the branch below.
      const char next = line[++i];
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      fields.back() += c;
    }
  }
  // Filled apart from *this, so a rejected line leaves the entry unchanged.
  RegistryEntry parsed;
  if (fields.size() != kFields || !parseInteger(fields[kInteger1], parsed.integer1) ||
      !parseInteger(fields[kInteger2], parsed.integer2)) {
    return false;
  }
  const auto texts = textFields(parsed);
  size_t text = 0;
  for (size_t field = 0; field < kFields; ++field) {
    if (field != kInteger1 && field != kInteger2) *texts[text++] = fields[field];
  }
  *this = parsed;
  return true;
}

}  // namespace Device
