/*
 * Checks that loadDate prints the same text it returns, and that saveDate tells real calendar
 * dates from impossible ones.
 */
#include "environment/DateTimeChanger.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(DateTimeChanger, LoadDateGivesTheLocalDateAndTime) {
  testing::internal::CaptureStdout();
  const std::string date = DateTimeChanger::loadDate();
  // The two must match exactly, so even a trailing newline in the printed text would fail.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), date);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
}

TEST(DateTimeChanger, SaveDateOnlyChecksTheDate) {
  struct Case {
    const char* text;
    bool valid;
  };
  // 2024 is a leap year, so 29 February exists; in 2023 the same day is refused.
  for (const Case& c : {Case{"2024-02-29 10:00:00", true}, Case{"2023-12-31", true},
                        Case{"2023-02-29 10:00:00", false}, Case{"2023-13-01", false},
                        Case{"garbage", false}, Case{"", false}}) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DateTimeChanger::saveDate(c.text), c.valid);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.valid ? "" : "It is not a valid date ! \n\n");
  }
}

}  // namespace
