#include "platform/serializer/FirstFormat.h"

#include <string>
#include <string_view>

#include "platform/serializer/Element.h"
#include "utils/CharacterReference.h"

namespace Transporter::FirstFormat {

const char* const kEncoding = "x-tree-first-format";

// Control bytes become characters of private use and bytes from 0x80 on
// ideographs, which a name may hold as the first reader's names could.
int iMapEncoding(void*, const XML_Char*, XML_Encoding* info) {
  for (int b = 0; b < 256; ++b) {
    const bool control = b > 0 && b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    info->map[b] = control ? 0xE000 + b : b >= 0x80 ? 0x4E00 + b : b;
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

namespace {

bool bSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The reference between '&' and ';', which expat has checked. One the DTD
// declared stays as it is.
void vAppendReference(std::string& out, std::string_view ref) {
  if (appendCharacterReference(out, ref)) return;
  out += '&';
  out += ref;
  out += ';';
}

std::string decode(const char* p, const char* end) {
  std::string out;
  out.reserve(static_cast<std::size_t>(end - p));
  while (p < end) {
    const char c = *p++;
    if (c == '\r' || c == '\n') {
      // Either pair of the two is one line end.
      if (p < end && (*p == '\r' || *p == '\n') && *p != c) ++p;
      out += '\n';
    } else if (c == '&') {
      const char* semicolon = p;
      while (semicolon < end && *semicolon != ';') ++semicolon;
      vAppendReference(out, std::string_view(p, static_cast<std::size_t>(semicolon - p)));
      p = semicolon < end ? semicolon + 1 : end;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void vTakeAttributes(Element& e, const char* tag, std::size_t size) {
  const char* p = tag + 1;
  const char* const end = tag + size;
  while (p < end && !bSpace(*p) && *p != '/' && *p != '>') ++p;  // the element's name
  for (;;) {
    while (p < end && bSpace(*p)) ++p;
    if (p >= end || *p == '/' || *p == '>') return;
    const char* name = p;
    while (p < end && !bSpace(*p) && *p != '=') ++p;
    std::string key(name, p);
    while (p < end && *p != '"' && *p != '\'') ++p;
    if (p >= end) return;
    const char quote = *p++;
    const char* value = p;
    while (p < end && *p != quote) ++p;
    e.vAppendAttribute(std::move(key), decode(value, p));
    ++p;
  }
}

}  // namespace Transporter::FirstFormat
