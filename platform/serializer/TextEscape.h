#pragma once
// Texts of "tree.xml" keep every byte: XML drops or rewrites control
// characters (a "\r\n" is read back as "\n") and refuses bytes that are no
// UTF-8 (a first-format file's Latin-1), so those, DEL and '%' itself are
// written as '%' and two hexadecimal digits.

#include <string>

namespace Transporter {

std::string escapeText(const std::string& text);
// A '%' without two hexadecimal digits after it stays as it is.
std::string unescapeText(const std::string& text);

}  // namespace Transporter
