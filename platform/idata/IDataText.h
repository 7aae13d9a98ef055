#pragma once
// Text helpers of the library: Base64 and the bool texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Standard alphabet, "=" padding.
std::string base64_encode(const uint8_t* data, size_t length);
// The bytes of such a text; false for anything else (white space included).
bool base64_decode(const std::string& text, std::vector<uint8_t>& bytes);
// Exactly "0", "1", "true" and "false".
bool isValidBool(const std::string& text);
// True for "1" and "true".
bool getBool(const std::string& text);
