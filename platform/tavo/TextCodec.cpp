#include "platform/tavo/TextCodec.h"

#include <cctype>
#include <charconv>
#include <locale>
#include <sstream>
#include <system_error>

#include "utils/CharacterReference.h"

namespace tavo {
namespace {

// As this codec always read them: ';' at most ten characters after the '&'.
constexpr size_t kLongestReference = 10;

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
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // Looked for within the reach only: a text of many '&' stays linear.
    const size_t end = text.substr(i, kLongestReference + 1).find(';');
    if (end != std::string_view::npos && appendCharacterReference(out, text.substr(i + 1, end - 1))) {
      i += end;
    } else {
      out += '&';
    }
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
