#pragma once
// "tree.xml" of the first format, read by expat as its first reader took it.
// That reader kept every byte of a text but NUL, line ends and tabs in
// attribute values included, where XML would make them spaces, and control
// bytes or bytes of no encoding, which XML refuses. Its files are parsed as
// one byte a character, and attribute values are taken from the bytes of
// their start tag.

#include <expat.h>

#include <cstddef>

namespace Transporter {

class Element;

namespace FirstFormat {

// The encoding the parser is made for, which iMapEncoding() maps.
extern const char* const kEncoding;
// An unknown-encoding handler of expat: each byte is one character that XML
// allows (NUL aside), the characters of markup themselves.
int iMapEncoding(void* data, const XML_Char* name, XML_Encoding* info);

// Appends the attributes of the start tag `tag` of `size` bytes, which expat
// has read as well formed, with values as the first reader gave them: any
// line end as "\n", the five named entities and character references.
void vTakeAttributes(Element& e, const char* tag, std::size_t size);

}  // namespace FirstFormat
}  // namespace Transporter
