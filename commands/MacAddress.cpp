/*
 * Brings MAC addresses into one lower-case form, so that two spellings can be compared as text.
 */
#include "commands/MacAddress.h"

#include <cctype>

std::string normalisedMac(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  unsigned octets = 0;
  size_t i = 0;
  while (octets < 6) {
    unsigned value = 0;
    size_t digits = 0;
    // Takes one or two digits for each octet: "0:1B-c:d:e:f" becomes "00:1b:0c:0d:0e:0f".
    while (i < text.size() && digits < 2 && std::isxdigit(static_cast<unsigned char>(text[i]))) {
      const int c = std::tolower(static_cast<unsigned char>(text[i]));
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++digits;
      ++i;
    }
    if (digits == 0) return "";
    if (octets > 0) out += ':';
    out += kHex[value >> 4];
    out += kHex[value & 15];
    ++octets;
    if (octets == 6) break;
    if (i >= text.size() || (text[i] != ':' && text[i] != '-')) return "";
    ++i;
  }
  // Text left after the sixth octet makes the whole address invalid.
  return i == text.size() ? out : "";
}

bool bSameMac(const std::string& a, const std::string& b) {
  const std::string x = normalisedMac(a);
  // Without the empty test two malformed addresses would count as equal.
  return !x.empty() && x == normalisedMac(b);
}
