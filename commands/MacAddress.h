#pragma once
// MAC addresses from requests and settings, compared in one form.

#include <string>

// Six hex octets separated by ':' or '-', in either case, an octet of one digit
// allowed, as "aa:bb:cc:dd:ee:ff"; the empty text for anything else.
std::string normalisedMac(const std::string& text);
// Whether both are valid addresses and the same one.
bool bSameMac(const std::string& a, const std::string& b);
