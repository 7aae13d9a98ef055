#include "utils/CharacterReference.h"

#include <cstdint>

#include "utils/Utf8.h"

namespace {

struct Named {
  std::string_view name;
  char value;
};
const Named kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

int digit(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of "N" or "xN", or 0 when it is none a text may hold.
std::uint32_t codePoint(std::string_view number) {
  const bool hex = !number.empty() && (number[0] == 'x' || number[0] == 'X');
  if (hex) number.remove_prefix(1);
  if (number.empty()) return 0;
  std::uint32_t v = 0;
  for (char c : number) {
    const int d = digit(c, hex);
    if (d < 0) return 0;
    v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    // Checked at each digit, so that leading zeros pass and no length overflows.
    if (v > 0x10FFFF) return 0;
  }
  return v >= 0xD800 && v <= 0xDFFF ? 0 : v;
}

}  // namespace

bool appendCharacterReference(std::string& out, std::string_view body) {
  if (!body.empty() && body[0] == '#') {
    const std::uint32_t cp = codePoint(body.substr(1));
    if (cp == 0) return false;
    appendUtf8(out, cp);
    return true;
  }
  for (const Named& n : kNamed) {
    if (n.name == body) {
      out += n.value;
      return true;
    }
  }
  return false;
}
