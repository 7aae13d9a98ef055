/*
 * Converts bytes to Base64 text and back, and interprets the accepted bool texts. Decoding is
 * strict and works on groups of four characters, each giving up to three bytes.
 */
#include "platform/idata/IDataText.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>

std::string base64_encode(const uint8_t* data, size_t length) {
  using namespace boost::archive::iterators;
  using Encoder = base64_from_binary<transform_width<const uint8_t*, 6, 8>>;
  if (length == 0) return std::string();
  // The iterator reads whole 6-bit groups: the last partial group is padded by
  // the transform with zero bits, then "=" fills the text to four characters.
  std::string text(Encoder(data), Encoder(data + length));
  // Fills to a multiple of four: 4 bytes give 6 characters and (3 - 1) % 3 = 2 signs, while 3
  // bytes need none.
  text.append((3 - length % 3) % 3, '=');
  return text;
}

namespace {

// Returns -1 for a character outside the alphabet, "=" included, so padding anywhere but at the
// end fails.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// On false, bytes may still hold the groups decoded before the bad one.
bool base64_decode(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    if (pad == 1 && text[i + 2] == '=') return false;  // "x=y=" is no padding
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding counts as zero bits: "TQ==" has pad 2, T is 19 and Q is 16, so the top byte is 77
      // and the other two are not stored.
      const int v = k < 4 - pad ? sextet(text[i + k]) : 0;
      if (v < 0) return false;
      group = group << 6 | static_cast<uint32_t>(v);
    }
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
  }
  return true;
}

bool isValidBool(const std::string& text) {
  return text == "0" || text == "1" || text == "true" || text == "false";
}

bool getBool(const std::string& text) { return text == "1" || text == "true"; }
