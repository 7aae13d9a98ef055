/*
 * Checks that toLine and fromLine undo each other for an entry written as one tab-separated line,
 * and that a refused line leaves the entry as it was.
 */
#include <gtest/gtest.h>

#include "platform/device/RegistryEntry.h"

using Device::RegistryEntry;

TEST(RegistryEntry, LineRoundTrip) {
  RegistryEntry entry;
  entry.text1 = entry.text2 = "lumtrak-1";
  entry.integer1 = 15;
  entry.integer2 = -3;
  entry.text5 = entry.text9 = entry.text15 = "-";
  entry.text10 = "02:aa:bb:cc:dd:ee";
  entry.text17 = "tab\there\nline\\slash";

  const std::string line = entry.toLine();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // An empty field still gets its tab, hence the two in a row after 15.
  EXPECT_EQ(line.substr(0, 25), "lumtrak-1\tlumtrak-1\t15\t\t-");
  RegistryEntry back;
  ASSERT_TRUE(back.fromLine(line));
  EXPECT_EQ(back, entry);
  EXPECT_EQ(back.text17, "tab\there\nline\\slash");

  RegistryEntry empty;
  ASSERT_TRUE(back.fromLine(empty.toLine()));
  EXPECT_EQ(back, empty);
}

TEST(RegistryEntry, RefusedLinesLeaveTheEntry) {
  RegistryEntry entry;
  entry.text1 = "keep";
  RegistryEntry other;
  const std::string good = other.toLine();
  // The last two lines fail at their third field: x is no number, and 99999999999 is more than 32
  // bits hold.
  for (const std::string& line :
       {std::string(""), std::string("a\tb"), good + "\textra", good.substr(0, good.size() - 1),
        std::string("a\tb\tx\t\t3") + std::string(14, '\t'),
        std::string("a\tb\t99999999999\t\t3") + std::string(14, '\t')}) {
    EXPECT_FALSE(entry.fromLine(line)) << line;
    EXPECT_EQ(entry.text1, "keep");
  }
}
