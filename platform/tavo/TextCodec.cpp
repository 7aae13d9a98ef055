#include "platform/tavo/TextCodec.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <system_error>

#include "utils/Utf8.h"

namespace tavo {
namespace {

struct Entity {
  std::string_view text;
  char c;
};
const Entity kEntities[] = {
    {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''},
};

// "&#65;" or "&#x41;" at the start of `text`: its length, or 0.
size_t numericEntity(std::string_view text, uint32_t& cp) {
  size_t end = text.find(';');
  if (text.size() < 4 || text[1] != '#' || end == std::string_view::npos || end > 10)
    return 0;
  const bool hex = text[2] == 'x' || text[2] == 'X';
  std::string digits(text.substr(hex ? 3 : 2, end - (hex ? 3 : 2)));
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                            std::string::npos)
    return 0;
  unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  cp = static_cast<uint32_t>(v);
  return end + 1;
}

// The whole text as a decimal number, read as a stream reads it: leading white
// space and one sign allowed, nothing after the digits; a minus refused for an
// unsigned type, a number out of range refused.
template <typename T>
bool readWhole(const std::string& text, T& value) {
  const char* first = text.data();
  const char* const last = first + text.size();
  while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;  // from_chars would read "-"
  }
  T v{};
  const std::from_chars_result read = std::from_chars(first, last, v);
  if (read.ec != std::errc() || read.ptr != last)
    return false;
  value = v;
  return true;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::string_view rest = text.substr(i);
    size_t used = 0;
    for (const Entity& e : kEntities) {
      if (rest.substr(0, e.text.size()) == e.text) {
        out += e.c;
        used = e.text.size();
        break;
      }
    }
    uint32_t cp = 0;
    if (used == 0 && (used = numericEntity(rest, cp)) != 0)
      appendUtf8(out, cp);
    if (used == 0) {
      out += '&';
      used = 1;
    }
    i += used;
  }
  return out;
}

bool parseNumber(const std::string& text, int& value) {
  return readWhole(text, value);
}

bool parseNumber(const std::string& text, unsigned int& value) {
  return readWhole(text, value);
}

std::string formatNumber(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

}  // namespace tavo
