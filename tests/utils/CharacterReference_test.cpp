/*
 * Feeds the decoder the text between the ampersand and the semicolon and checks both its result
 * and the string it appends to. Numbers become UTF-8, so #233, which is 0xE9, gives the bytes C3
 * A9. Zero, surrogates from D800 to DFFF and values above 10FFFF are refused, as are signs, blanks
 * and names in another case.
 */
#include "utils/CharacterReference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharacterReference, DecodesTheFiveNamesAndNumbersOfCodePointsOnly) {
  const struct {
    const char* body;
    const char* decoded;  // nullptr: refused
  } cases[] = {
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"AMP", nullptr},
      {"nbsp", nullptr},
      {"amp ", nullptr},
      {"", nullptr},
      {"#65", "A"},
      {"#x41", "A"},
      {"#X41", "A"},
      {"#x4a", "J"},
      {"#x4A", "J"},
      {"#233", "\xC3\xA9"},
      {"#x20AC", "\xE2\x82\xAC"},
      {"#0000000000065", "A"},  // expat lets leading zeros through
      {"#xD7FF", "\xED\x9F\xBF"},
      {"#xD800", nullptr},
      {"#57343", nullptr},  // 0xDFFF
      {"#xE000", "\xEE\x80\x80"},
      {"#x10FFFF", "\xF4\x8F\xBF\xBF"},
      {"#1114111", "\xF4\x8F\xBF\xBF"},
      {"#x110000", nullptr},
      {"#1114112", nullptr},
      {"#x100000041", nullptr},  // would wrap to 'A' in 32 bits
      {"#99999999999999999999", nullptr},
      {"#0", nullptr},
      {"#x0", nullptr},
      {"#", nullptr},
      {"#x", nullptr},
      {"#4a", nullptr},
      {"#xG", nullptr},
      {"#-1", nullptr},
      {"#+1", nullptr},
      {"# 65", nullptr},
      {"#65 ", nullptr},
      {"x41", nullptr},
  };
  for (const auto& c : cases) {
    // The text already there shows that decoding appends, and that a refused body leaves nothing
    // half written behind.
    std::string out = "before";
    const bool decoded = appendCharacterReference(out, c.body);
    EXPECT_EQ(decoded, c.decoded != nullptr) << c.body;
    EXPECT_EQ(out, std::string("before") + (c.decoded ? c.decoded : "")) << c.body;
  }
}

}  // namespace
