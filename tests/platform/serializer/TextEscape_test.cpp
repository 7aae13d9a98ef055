#include "platform/serializer/TextEscape.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Whether expat, as the streamed format's reader, takes `value` in an attribute.
bool takenInAttribute(const std::string& value) {
  const std::string text = "<a v=\"" + value + "\"/>";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const bool taken = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return taken;
}

// Texts are written byte for byte where XML takes them, and escaped where it
// refuses them; either way the reader takes the written text, which
// unescapes to the bytes stored.
TEST(TextEscape, WhatXmlTakesStaysAsItIsAndTheRestIsEscapedToReadBack) {
  const struct {
    const char* what;
    std::string text;
    bool kept;  // written unchanged
  } cases[] = {
      {"ASCII", "plain text 123", true},
      {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"the edges of each length", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80"
                                   "\xf4\x8f\xbf\xbf", true},
      {"a character of private use, a non-character XML allows", "\xee\x80\x80\xef\xb7\x90", true},
      {"control bytes", "a\x01\x1f", false},
      {"Latin-1", "caf\xe9", false},
      {"a lone continuation byte", "a\x80z", false},
      {"a sequence cut short", "a\xc3", false},
      {"a sequence cut short before another", "\xe2\x82z\xc3\xa9", false},
      {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf", false},
      {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", false},
      {"U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80\xff", false},
  };
  for (const auto& c : cases) {
    const std::string written = Transporter::escapeText(c.text);
    EXPECT_EQ(written == c.text, c.kept) << c.what;
    EXPECT_EQ(takenInAttribute(c.text), c.kept) << c.what;
    EXPECT_TRUE(takenInAttribute(written)) << c.what;
    EXPECT_EQ(Transporter::unescapeText(written), c.text) << c.what;
  }
}

}  // namespace
