#include <gtest/gtest.h>

#include <vector>

#include "utils/PathList.h"

using path = boost::filesystem::path;
using Paths = std::vector<path>;

namespace {

Paths members(const PathList& list) { return Paths(list.begin(), list.end()); }

}  // namespace

TEST(PathList, OrderIsByElementsNotByText) {
  const PathList list({"/a-b", "/a/b/x", "/a/b", "/a/b"});
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(members(list), (Paths{"/a/b", "/a/b/x", "/a-b"}));
}

TEST(PathList, AddAndRemoveTellWhetherTheSetChanged) {
  PathList list;
  EXPECT_TRUE(list.add("a/b"));
  EXPECT_FALSE(list.add("a/b"));
  EXPECT_EQ(list.size(), 1u);
  // No normalisation: these are other paths.
  EXPECT_FALSE(list.exists("a/./b"));
  EXPECT_FALSE(list.exists("a/b/"));
  EXPECT_TRUE(list.add("a/b/"));
  EXPECT_FALSE(list.remove("a/c"));
  EXPECT_TRUE(list.remove("a/b"));
  EXPECT_FALSE(list.exists("a/b"));
  list.clear();
  EXPECT_EQ(list.size(), 0u);
}

TEST(PathList, FilterTakesDirectChildrenOnly) {
  const PathList list({"/p/a.q_p", "/p/sub/b.q_p", "/p/c", "/q/d", "/p"});
  struct Row {
    const char* folder;
    Paths want;
  } rows[] = {
      {"/p", {"/p/a.q_p", "/p/c"}},
      {"/p/sub", {"/p/sub/b.q_p"}},
      {"/", {"/p"}},
      {"/none", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(members(list.filter(row.folder)), row.want) << row.folder;
  EXPECT_EQ(list.size(), 5u);
}

TEST(PathList, UnionAndDifference) {
  const PathList a({"/1", "/2", "/3", "/5"});
  const PathList b({"/0", "/2", "/5", "/9"});
  const PathList empty;
  EXPECT_EQ(members(a + b), (Paths{"/0", "/1", "/2", "/3", "/5", "/9"}));
  EXPECT_EQ(members(a - b), (Paths{"/1", "/3"}));
  EXPECT_EQ(members(b - a), (Paths{"/0", "/9"}));
  EXPECT_EQ((a - a).size(), 0u);
  EXPECT_EQ(members(a + empty), members(a));
  EXPECT_EQ(members(a - empty), members(a));
  EXPECT_EQ((empty - a).size(), 0u);
}

// The content folder of a project goes with everything below it, and nothing
// that only begins with the same letters.
TEST(PathList, BelowAndRemoveBelowTakeTheFolderAndEverythingUnderIt) {
  const PathList list({"c", "content", "content/a", "content/z/q", "content-x", "contentx", "meta.xml"});
  struct Row {
    const char* folder;
    Paths below;
    Paths left;
  } rows[] = {
      {"content", {"content", "content/a", "content/z/q"}, {"c", "content-x", "contentx", "meta.xml"}},
      {"content/z", {"content/z/q"}, {"c", "content", "content/a", "content-x", "contentx", "meta.xml"}},
      {"none", {}, {"c", "content", "content/a", "content/z/q", "content-x", "contentx", "meta.xml"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(members(list.below(row.folder)), row.below) << row.folder;
    PathList changed = list;
    changed.removeBelow(row.folder);
    EXPECT_EQ(members(changed), row.left) << row.folder;
  }
}

TEST(PathList, AddingARangeKeepsOrderAndDropsRepeats) {
  PathList list({"b"});
  const Paths more{"a/x", "c", "b", "a", "a/x"};
  list.add(more.begin(), more.end());
  EXPECT_EQ(members(list), (Paths{"a", "a/x", "b", "c"}));
}
