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
  text.append((3 - length % 3) % 3, '=');
  return text;
}

bool isValidBool(const std::string& text) {
  return text == "0" || text == "1" || text == "true" || text == "false";
}

bool getBool(const std::string& text) { return text == "1" || text == "true"; }
