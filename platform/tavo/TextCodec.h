#pragma once
// Value texts of header attributes: XML escaping and whole-text numbers.

#include <string>
#include <string_view>

namespace tavo {

// Appends `value` with & " < > ' written as entities.
void appendEscaped(std::string& out, std::string_view value);

// Reverses appendEscaped; also takes &#N; and &#xN;. A '&' that starts no
// known entity stays as it is.
std::string unescape(std::string_view text);

// True when a standard stream reads the whole text as the number (leading
// blanks allowed, nothing after it). An unsigned number takes no sign.
bool parseNumber(const std::string& text, int& value);
bool parseNumber(const std::string& text, unsigned int& value);

std::string formatNumber(double value);

}  // namespace tavo
