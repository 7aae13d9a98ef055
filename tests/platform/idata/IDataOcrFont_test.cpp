/*
 * Checks the binary font format by building files by hand, loading them and saving them again. A
 * file is a four-byte magic, a glyph count, and then for each glyph its code, width, height and
 * one byte per pixel. Loading is all or nothing, and saving what was loaded gives the same bytes,
 * which lets the tests compare whole buffers. The last test checks that a font travels with its
 * module when the module is copied.
 */
#include "platform/idata/IDataOcrFont.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/idata/IDataModOcr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first: 0x20AC becomes AC 20 00 00.
void u32(Bytes& b, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// A font file written by hand: glyphs of (code, width, height), pixels counting up.
Bytes file(std::initializer_list<std::array<uint32_t, 3>> glyphs, uint32_t count = UINT32_MAX) {
  Bytes b = {'Q', 'B', 'F', '1'};
  // The default count stands for the true number of glyphs; another value makes a header that
  // disagrees with the content.
  u32(b, count == UINT32_MAX ? static_cast<uint32_t>(glyphs.size()) : count);
  // The pixel counter is not reset between glyphs. Glyphs of 2x3, 1x1 and 3x2 hold 0 to 5, then 6,
  // then 7 to 12, so pixels read from a wrong offset show up.
  uint8_t pixel = 0;
  for (const auto& g : glyphs) {
    u32(b, g[0]);
    b.push_back(static_cast<uint8_t>(g[1]));
    b.push_back(static_cast<uint8_t>(g[2]));
    for (uint32_t i = 0; i < g[1] * g[2]; ++i) b.push_back(pixel++);
  }
  return b;
}

TEST(IDataOcrFont, AFileReadsBackByteForByte) {
  // Codes must ascend, otherwise the loader refuses the file.
  const Bytes original = file({{'0', 2, 3}, {'7', 1, 1}, {0x20AC, 3, 2}});
  IDataOcrFont font;
  ASSERT_TRUE(font.bLoadFromBuffer(original.data(), original.size()));
  ASSERT_EQ(font.glyphs().size(), 3u);
  const IDataOcrFont::Glyph& euro = font.glyphs().at(0x20AC);
  EXPECT_EQ(euro.width, 3);
  EXPECT_EQ(euro.height, 2);
  EXPECT_EQ(euro.pixels, (Bytes{7, 8, 9, 10, 11, 12}));
  Bytes saved = {0xEE};  // saving appends
  font.vSaveToBuffer(saved);
  EXPECT_EQ(Bytes(saved.begin() + 1, saved.end()), original);
  EXPECT_EQ(font.oValueAsText(), "3");
}

TEST(IDataOcrFont, AnEmptyFontIsAFile) {
  IDataOcrFont font;
  Bytes saved;
  font.vSaveToBuffer(saved);
  // With no glyphs the file is eight bytes: the magic and a count of 0.
  EXPECT_EQ(saved, file({}));
  IDataOcrFont back;
  EXPECT_TRUE(back.bLoadFromBuffer(saved.data(), saved.size()));
  EXPECT_TRUE(back.glyphs().empty());
}

struct Malformed {
  const char* name;
  Bytes bytes;
};

Bytes withTrailing(Bytes b) {
  b.push_back(0);
  return b;
}
// The caller must keep n within the size, as the subtraction is unsigned.
Bytes cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}
Bytes otherMagic() {
  Bytes b = file({{'0', 1, 1}});
  b[3] = '2';
  return b;
}

class MalformedFont : public testing::TestWithParam<Malformed> {};

// Nothing of a file that does not read is taken.
TEST_P(MalformedFont, IsRefusedAndTheFontStays) {
  const Bytes good = file({{'A', 2, 2}});
  IDataOcrFont font;
  // A good font is loaded first, so the save below would reveal a partly applied bad file.
  ASSERT_TRUE(font.bLoadFromBuffer(good.data(), good.size()));
  const Bytes& bad = GetParam().bytes;
  EXPECT_FALSE(font.bLoadFromBuffer(bad.data(), bad.size()));
  Bytes saved;
  font.vSaveToBuffer(saved);
  EXPECT_EQ(saved, good);
  IDataOcrFont::Glyphs glyphs;
  EXPECT_FALSE(IDataOcrFont::bParse(bad.data(), bad.size(), glyphs));
}

// A file with one 3x3 glyph has 8 + 6 + 9 = 23 bytes. Cutting 1 leaves eight of nine pixels;
// cutting 10 leaves 13 bytes, so the six-byte glyph header is one byte short. The two count cases
// contradict the glyphs that follow in either direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFont,
    testing::Values(Malformed{"Empty", {}}, Malformed{"MagicOnly", {'Q', 'B', 'F', '1'}},
                    Malformed{"OtherMagic", otherMagic()},
                    Malformed{"MoreGlyphsThanBytes", file({{'0', 1, 1}}, 2)},
                    Malformed{"FewerGlyphsThanBytes", file({{'0', 1, 1}, {'1', 1, 1}}, 1)},
                    Malformed{"TooManyGlyphs", file({}, IDataOcrFont::kMaxGlyphs + 1)},
                    Malformed{"ZeroWidth", file({{'0', 0, 4}})},
                    Malformed{"ZeroHeight", file({{'0', 4, 0}})},
                    Malformed{"PixelsCut", cut(file({{'0', 3, 3}}), 1)},
                    Malformed{"HeaderCut", cut(file({{'0', 3, 3}}), 10)},
                    Malformed{"TrailingByte", withTrailing(file({{'0', 1, 1}}))},
                    Malformed{"CodesDescending", file({{'1', 1, 1}, {'0', 1, 1}})},
                    Malformed{"CodeTwice", file({{'0', 1, 1}, {'0', 1, 1}})}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

// A module made by class name has its font; a copy keeps the glyphs.
TEST(IDataOcrFont, TheModuleIsMadeAndCopiedByClassWithItsFont) {
  std::unique_ptr<IData> made(IData::poCreateIData("IDataModOcr"));
  auto* module = dynamic_cast<IDataModOcr*>(made.get());
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->poGetFont(), nullptr);
  const Bytes original = file({{'x', 2, 1}});
  ASSERT_TRUE(module->poGetFont()->bLoadFromBuffer(original.data(), original.size()));
  std::unique_ptr<IData> copy(made->poCopy());
  auto* copied = dynamic_cast<IDataModOcr*>(copy.get());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->poGetFont(), nullptr);
  EXPECT_EQ(copied->poGetFont()->glyphs(), module->poGetFont()->glyphs());
  // The copied font must keep its class too, not just equal glyphs.
  EXPECT_EQ(IData::oClassNameOf(*copied->poGetFont()), "IDataOcrFont");
}

}  // namespace
