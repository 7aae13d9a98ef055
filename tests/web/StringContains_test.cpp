/*
 * Runs stringContains over a table of pairs: letter case is ignored, a dot in the part must be
 * matched, and an empty part is found even in empty text.
 */
#include "web/StringContains.h"

#include <gtest/gtest.h>

TEST(StringContains, IgnoresLetterCase) {
  const struct {
    const char* text;
    const char* part;
    bool contained;
  } cases[] = {
      {"/VISUALIZATION.data", "visualization.", true},
      {"/x/Visualization.changePassword", "visualization.CHANGEPASSWORD", true},
      {"/visualization/", "visualization.", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stringContains(c.text, c.part), c.contained) << c.text;
}
