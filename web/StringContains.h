#pragma once

#include <string>

// Whether the lower-case form of `text` contains that of `part`; an empty part
// is always contained.
bool stringContains(const std::string& text, const std::string& part);
