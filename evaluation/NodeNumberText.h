#pragma once
// Number texts of the node setters. A text is valid when a standard input stream
// reads it whole: leading white space is skipped; trailing characters, an empty
// text and a number out of the type's range are invalid.

#include <cstdint>
#include <string>

bool isValidInt(const std::string& text);
bool isValidInt64(const std::string& text);
// A double value must also fit a float here.
bool isValidFloat(const std::string& text);
// Reads a double (any double range); false when invalid, `value` then unchanged.
bool parseDouble(const std::string& text, double& value);
