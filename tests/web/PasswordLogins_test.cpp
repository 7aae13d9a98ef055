/*
 * Checks the parsing and writing of login lines, and that PasswordLogins follows changes of its
 * file between lookups.
 */
#include "web/PasswordLogins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "utils/TempFiles.h"

TEST(PasswordLogins, ParsesTheHtdigestLinesAndSkipsOthers) {
  // "broken" has too few fields and x:y:z:w too many, so both are skipped, while an empty user is
  // kept. The text written back ends each line with a plain newline, without the carriage return.
  const auto logins = parsePasswordLogins("admin:R:aa\r\n\nbroken\nroot:R:bb\nx:y:z:w\n:R:cc");
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0].user, "admin");
  EXPECT_EQ(logins[0].ha1, "aa");
  EXPECT_EQ(logins[1].realm, "R");
  EXPECT_EQ(logins[2].user, "");
  EXPECT_EQ(passwordLoginsText(logins), "admin:R:aa\nroot:R:bb\n:R:cc\n");
}

// A file replaced by a rename is read anew, even with the same size and
// within the same clock tick.
TEST(PasswordLogins, ReadsEachReplacedVersionWhole) {
  TempFiles folder;
  const std::string file = (folder.tempFolderPath() / "pw").string();
  PasswordLogins logins(file);
  std::string ha1;
  EXPECT_FALSE(logins.bFind("admin", "R", ha1));
  for (const char* digest : {"11", "22", "33"}) {
    const std::string next = file + ".new";
    // The temporary stream closes at the end of this statement, so the content is complete before
    // the rename puts it in place.
    std::ofstream(next) << "admin:R:" << digest << "\nroot:R:ff\n";
    ASSERT_EQ(std::rename(next.c_str(), file.c_str()), 0);
    ASSERT_TRUE(logins.bFind("admin", "R", ha1));
    EXPECT_EQ(ha1, digest);
    EXPECT_FALSE(logins.bFind("admin", "other", ha1));
    EXPECT_FALSE(logins.bFind("guest", "R", ha1));
  }
  // Once the file is gone, logins read earlier must no longer be found.
  std::remove(file.c_str());
  EXPECT_FALSE(logins.bFind("admin", "R", ha1));
}
