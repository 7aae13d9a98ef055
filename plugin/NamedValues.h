#pragma once
// The header values of the last decoded frame that a host reads by name.

#include <string>

#include "plugin/DecodedScan.h"

namespace Device {

constexpr int NAMED_VALUE_OK = 0;
constexpr int NAMED_VALUE_UNKNOWN = -3;

// The value as decimal text and NAMED_VALUE_OK; "0" and NAMED_VALUE_UNKNOWN for
// a name not in the table. Names are compared exactly.
std::string namedValue(const DECODED_SCAN_t& scan, const char* name, int* status);
bool isNamedValue(const char* name);

}  // namespace Device
