/*
 * Turns a byte string into one XML can carry and back again. Escaping copies each character XML
 * takes whole and writes any other byte as three characters. As '%' is escaped too, each one in
 * escaped text starts an escape, and unescaping gives back the same bytes.
 */
#include "platform/serializer/TextEscape.h"

#include <cstddef>

namespace Transporter {

namespace {

bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character from 0x80 on at `p`, or 0 where XML takes
// none: a byte of another encoding (Latin-1), a sequence cut short or too
// long, a surrogate, U+FFFE, U+FFFF or past U+10FFFF.
std::size_t characterLength(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
    // E0 80 to E0 9F would spell a character below U+0800 too long; ED A0 and up are the
    // surrogates.
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;
    return c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
    // Likewise F0 below 90 is too long for its character, and F4 from 90 on lies past U+10FFFF.
    return (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90) ? 0 : 4;
  }
  return 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string escapeText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    // A length of 0 escapes this one byte and judges the next afresh: E9 't' becomes "%E9t".
    const std::size_t length = c >= 0x80 ? characterLength(p, end) : needsEscape(c) ? 0 : 1;
    if (length > 0) {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++p;
  }
  return out;
}

std::string unescapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    // The decoded byte is not looked at again: "%2541" gives "%41", not "A".
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

}  // namespace Transporter
