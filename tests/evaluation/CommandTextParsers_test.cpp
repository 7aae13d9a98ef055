// The list texts of the project commands.

#include "evaluation/CommandTextParsers.h"

#include <gtest/gtest.h>

namespace {

bool same(const CellBlock& a, const CellBlock& b) {
  return a.u32FirstRow == b.u32FirstRow && a.u32FirstColumn == b.u32FirstColumn &&
         a.u32Rows == b.u32Rows && a.u32Columns == b.u32Columns;
}

TEST(CommandTextParsers, TokenizeDropsEmptyTokens) {
  std::vector<std::string> t;
  // Leading, doubled and trailing separators all leave empty tokens, and with false they vanish.
  // The second call uses the same vector and finds only its own tokens in it, so the output is
  // replaced and not appended to.
  tokenize(";;a;b;;c;", t, ';', false);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "c"}));
  tokenize("a;;b", t, ';', true);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "", "b"}));
}

TEST(CommandTextParsers, BlockLists) {
  std::vector<CellBlock> b;
  // These parsers return true for an error. A block holds first row, first column, row count and
  // column count: "2-4@1" covers rows 2, 3 and 4 and becomes {2, 1, 3, 1}.
  EXPECT_FALSE(getBlockList("2-4@1;7@3-5", b));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_TRUE(same(b[0], {2, 1, 3, 1}));
  EXPECT_TRUE(same(b[1], {7, 3, 1, 3}));
  EXPECT_TRUE(getBlockList("2@1@5", b));
  // A reversed range is no error; it just yields no block.
  EXPECT_FALSE(getBlockList("4-2@1", b));
  EXPECT_TRUE(b.empty());
  EXPECT_FALSE(getBlockList("", b));
  // Beyond the table, no number, a sign: refused before any cell is touched.
  for (const char* bad : {"0-4294967295@0-4294967295", "0-999999999999@0", "x@1", "-1@2", "1@"}) {
    EXPECT_TRUE(getBlockList(bad, b)) << bad;
  }
}

TEST(CommandTextParsers, ColourRanges) {
  std::vector<CellRange> r;
  // "1-2-3@4" is dropped without an error, leaving the two good ranges.
  EXPECT_FALSE(parseColourRanges("1-3@2;4@5-6;1-2-3@4", r));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].u32LastRow, 3u);
  EXPECT_EQ(r[1].u32FirstColumn, 5u);
  EXPECT_TRUE(parseColourRanges("0-4294967295@0", r));
}

TEST(CommandTextParsers, PolygonPoints) {
  std::vector<IDataGeoPolygon::Point3D> p;
  // The bad y in the second point ends the list quietly, so the good third point is lost too.
  EXPECT_FALSE(parsePolygonPoints("1|2|3@4|x|6@7|8|9", p));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].z, 3.0);
  // An empty x or an unreadable z, by contrast, reads as 0 and the point is kept.
  EXPECT_FALSE(parsePolygonPoints("|2|z@1|2", p));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[0].z, 0.0);
  EXPECT_TRUE(parsePolygonPoints("1|2|3|4", p));
}

TEST(CommandTextParsers, PointCloudAndRegionTexts) {
  std::vector<IDataPointcloudXYZI::Point> p;
  EXPECT_FALSE(parsePointCloudPoints("1@2@3;4@5@6", p));
  ASSERT_EQ(p.size(), 2u);
  // The texts give no intensity, so each point gets 1023.
  EXPECT_EQ(p[1].intensity, 1023.0f);
  EXPECT_TRUE(parsePointCloudPoints("1@2", p));
  EXPECT_TRUE(parsePointCloudPoints("1@2@z", p));
  std::vector<long> ops;
  EXPECT_FALSE(parseRegionOperations("1;;-2", ops));
  EXPECT_EQ(ops, (std::vector<long>{1, -2}));
  EXPECT_TRUE(parseRegionOperations("1;two", ops));
}

}  // namespace
