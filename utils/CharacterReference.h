#pragma once
// XML character references: the five named ones, &#N; and &#xN;.

#include <string>
#include <string_view>

// Appends, as UTF-8, the character `body` (the text between '&' and ';')
// names: amp, lt, gt, quot or apos, or '#' and a decimal number or 'x' (or
// 'X') and a hexadecimal one, of any length, between 1 and 0x10FFFF and no
// surrogate. False, with `out` as it was, for anything else.
bool appendCharacterReference(std::string& out, std::string_view body);
