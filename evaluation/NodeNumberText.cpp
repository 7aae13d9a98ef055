/*
 * Checks number texts by streaming them into the target type, so the type's own range decides; the
 * four checks share readsWhole.
 */
#include "evaluation/NodeNumberText.h"

#include <sstream>

namespace {

template <typename T>
bool readsWhole(const std::string& text, T& value) {
  std::istringstream in(text);
  T read{};
  in >> read;
  if (in.fail()) return false;
  // "1.5" read as an integer stops at the point and is refused here.
  if (in.peek() != std::char_traits<char>::eof()) return false;
  value = read;
  return true;
}

}  // namespace

bool isValidInt(const std::string& text) {
  int32_t v;
  return readsWhole(text, v);
}

bool isValidInt64(const std::string& text) {
  int64_t v;
  return readsWhole(text, v);
}

bool isValidFloat(const std::string& text) {
  float v;
  return readsWhole(text, v);
}

bool parseDouble(const std::string& text, double& value) { return readsWhole(text, value); }
