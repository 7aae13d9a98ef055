/*
 * Checks how one firmware record is written as "version,date,number" and read back, including
 * incomplete and malformed text.
 */
#include <gtest/gtest.h>

#include "environment/FirmwareInfo.h"

TEST(FirmwareInfo, DefaultsAndTextForm) {
  FirmwareInfo info;
  EXPECT_EQ(info.toString(), "None,None,0");
  info.version = "2.6.0";
  info.buildDate = "Oct 18 2022";
  info.buildNr = 4294967295u;
  EXPECT_EQ(info.toString(), "2.6.0,Oct 18 2022,4294967295");
}

// The number is read up to the first non-digit, so "12abc" gives 12, and values above 4294967295
// stop there instead of wrapping: 4294967296 would otherwise become 0.
TEST(FirmwareInfo, FromString) {
  struct Row {
    const char* text;
    const char* version;
    const char* buildDate;
    uint32_t buildNr;
  } rows[] = {
      {"2.6.0,Oct 18 2022,0", "2.6.0", "Oct 18 2022", 0},
      {"1.0,Jan 1 2023,7", "1.0", "Jan 1 2023", 7},
      {"v,d,12abc", "v", "d", 12},
      {"v,d,abc", "v", "d", 0},
      {"v,d, 7", "v", "d", 7},
      {"v,d,99999999999", "v", "d", 4294967295u},
      {"v,d,4294967296", "v", "d", 4294967295u},
      {"v,d,4294967295", "v", "d", 4294967295u},
      {"v,d,", "v", "d", 0},
      {"v,d,-5", "v", "d", 0},  // no sign is read
      {"v,d,+5", "v", "d", 0},
      {"v,d,8,extra,more", "v", "d", 8},
      {" v , d ,3", " v ", " d ", 3},  // kept as they stand
      {"", "", "None", 0},             // missing fields keep their defaults
      {"only", "only", "None", 0},
      {"v,date", "v", "date", 0},
  };
  for (const Row& row : rows) {
    // A new record for each row, so that fields the text lacks show their defaults and not the
    // previous row's values.
    FirmwareInfo info;
    info.fromString(row.text);
    EXPECT_EQ(info.version, row.version) << row.text;
    EXPECT_EQ(info.buildDate, row.buildDate) << row.text;
    EXPECT_EQ(info.buildNr, row.buildNr) << row.text;
  }
}

// In ",,1" the first two fields are present but empty, and they must stay empty instead of turning
// into "None".
TEST(FirmwareInfo, RoundTrip) {
  for (const char* text : {"None,None,0", "2.6.0,Oct 18 2022,0", "x,y,4294967295", ",,1"}) {
    FirmwareInfo info;
    info.fromString(text);
    EXPECT_EQ(info.toString(), text);
  }
}
