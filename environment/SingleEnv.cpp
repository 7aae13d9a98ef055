/*
 * Checks and stores the value of one environment variable. setValue passes the text to isValid,
 * which caps its length and picks the check for the variable's format; only an accepted text
 * reaches `value`. The checks read the limits, alternatives and excluded values at the time of the
 * call, so these must be filled in beforehand. Code that writes the field `value` directly
 * bypasses them.
 */
#include "environment/SingleEnv.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

const char* const kMaskedSecret = "********";

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
  // The cast is needed because isxdigit is undefined for negative values other than EOF, and a
  // plain char above 0x7F may be negative.
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The text as a number, saturated at the limits of long long. False when it is
// not an optional sign followed by decimal digits only.
bool parseDecimal(const std::string& text, long long& number) {
  if (text.empty()) return false;
  size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // Refuses a lone sign: "-" has start 1, equal to its size.
  if (start == text.size()) return false;
  if (!std::all_of(text.begin() + start, text.end(), isDecimalDigit)) return false;
  number = std::strtoll(text.c_str(), nullptr, 10);  // saturates on overflow
  return true;
}

int32_t saturateToInt32(long long number) {
  return static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

}  // namespace

cSingleEnv::cSingleEnv(const std::string& name_) : name(name_), friendlyName(name_) {}

bool cSingleEnv::isValidInteger(const std::string& text) const {
  long long number = 0;
  if (!parseDecimal(text, number)) return false;
  // A port outside its range would otherwise be cut to 16 bits by its user and
  // land on an excluded or foreign port.
  long long limit = 0;
  // With limits 0 and 65535, "65536" is refused while "+80" passes. A limit that is not a decimal
  // number is ignored.
  if (!minValue.empty() && parseDecimal(minValue, limit) && number < limit) return false;
  if (!maxValue.empty() && parseDecimal(maxValue, limit) && number > limit) return false;
  // The list holds int32_t, so 5000000000 is compared as 2147483647 and not as a wrapped number
  // that might match by accident.
  const int32_t n32 = saturateToInt32(number);
  return std::find(excludedValues.begin(), excludedValues.end(), n32) ==
         excludedValues.end();
}

bool cSingleEnv::isValidBool(const std::string& text) const {
  return text == "0" || text == "1" || text == "true" || text == "false";
}

bool cSingleEnv::isValidFloat(const std::string& text) const {
  std::istringstream in(text);
  float number = 0;
  in >> number;
  // Requiring eof means the whole text was used: "1.5" passes, "1.5x" and "1.5 " do not.
  return !in.fail() && !in.bad() && in.eof();
}

bool cSingleEnv::isValidString(const std::string& text) const {
  return std::find(alternatives.begin(), alternatives.end(), text) == alternatives.end();
}

bool cSingleEnv::isValidIp(const std::string& text) const {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool cSingleEnv::isValidMac(const std::string& text) const {
  if (text.size() == 12) return std::all_of(text.begin(), text.end(), isHexDigit);
  if (text.size() != 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // In the 17-character form the colons stand at indexes 2, 5, 8, 11 and 14.
    const bool separator = (i % 3) == 2;
    if (separator ? text[i] != ':' : !isHexDigit(text[i])) return false;
  }
  return true;
}

bool cSingleEnv::isValidEnum(const std::string& text) const {
  return std::find(alternatives.begin(), alternatives.end(), text) != alternatives.end();
}

bool cSingleEnv::isValid(const std::string& text) const {
  if (text.size() > kMaxValueBytes) return false;
  switch (format) {
    case E_ENV_FORMAT_INTEGER: return isValidInteger(text);
    case E_ENV_FORMAT_BOOL: return isValidBool(text);
    case E_ENV_FORMAT_FLOAT: return isValidFloat(text);
    case E_ENV_FORMAT_STRING: return isValidString(text);
    case E_ENV_FORMAT_IP: return isValidIp(text);
    case E_ENV_FORMAT_MAC: return isValidMac(text);
    case E_ENV_FORMAT_ENUM: return isValidEnum(text);
    // A variable whose format was not set accepts no text at all.
    default: return false;
  }
}

bool cSingleEnv::setValue(const std::string& text) {
  if (!isValid(text)) return false;
  value = format == E_ENV_FORMAT_BOOL ? getBoolean(text) : text;
  return true;
}

std::string cSingleEnv::loggable(const std::string& text) const {
  // Tested before the length, so that not even the size of an overlong password shows.
  if (secret) return kMaskedSecret;
  if (text.size() <= kMaxValueBytes) return text;
  return text.substr(0, 64) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string getBoolean(const std::string& text) {
  return (text == "1" || text == "true") ? "1" : "0";
}
