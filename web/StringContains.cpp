/*
 * Finds a part regardless of case by searching a lowered copy of one text for a lowered copy of
 * the other.
 */
#include "web/StringContains.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text) {
  // The unsigned char parameter matters: a byte above 127 passed to tolower as a negative char is
  // undefined.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool stringContains(const std::string& text, const std::string& part) {
  return lowered(text).find(lowered(part)) != std::string::npos;
}
