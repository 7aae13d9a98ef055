/*
 * Checks which request URIs bIsProtectedPage counts as protected pages, and how normalisedUri
 * reduces a path. Letter case, extension and folder must match exactly.
 */
#include "web/DigestLogin.h"

#include <gtest/gtest.h>

// Spellings of one file must all reach the same login.
TEST(DigestLogin, ProtectedPagesAreFoundUnderEverySpelling) {
  const struct {
    const char* uri;
    bool protectedPage;
  } cases[] = {
      {"/projects.htm", true},      {"//projects.htm", true},    {"/./projects.htm", true},
      {"/x/../projects.htm", true}, {"/../teach.htm", true},     {"/device.htm/", true},
      {"projects.htm", true},       {"/Projects.htm", false},    {"/projects.html", false},
      {"/sub/projects.htm", false}, {"/", false},                {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bIsProtectedPage(c.uri), c.protectedPage) << c.uri;
}

TEST(DigestLogin, NormalisedUriKeepsTheOrderOfSegments) {
  // The empty segment and "." are dropped, and ".." takes away the c before it.
  EXPECT_EQ(normalisedUri("/a//b/./c/../d"), "/a/b/d");
  // A ".." at the root has nothing to remove and stays at the root.
  EXPECT_EQ(normalisedUri("/.."), "/");
}
