/*
 * Checks that addresses with colons or dashes, in either case and with one-digit groups, reduce to
 * one lower-case colon form, and that malformed ones give an empty string.
 */
#include "commands/MacAddress.h"

#include <gtest/gtest.h>

TEST(MacAddress, OneFormForEverySpelling) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"02:AA:bb:Cc:dd:ee", "02:aa:bb:cc:dd:ee"}, {"02-aa-bb-cc-dd-ee", "02:aa:bb:cc:dd:ee"},
      {"2:a:b:c:d:e", "02:0a:0b:0c:0d:0e"},       {"02:aa:bb:cc:dd", ""},
      {"02:aa:bb:cc:dd:ee:ff", ""},               {"02:aa:bb:cc:dd:eg", ""},
      {"", ""},                                   {"02aabbccddee", ""},
      {"002:aa:bb:cc:dd:ee", ""},                 {"02:aa:bb:cc:dd:ee ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalisedMac(c.in), c.out) << c.in;
}

// An empty string normalises to itself, so a bare comparison of the normalised forms would call
// two empty addresses equal.
TEST(MacAddress, InvalidAddressesNeverMatch) {
  EXPECT_TRUE(bSameMac("02:AA:BB:CC:DD:EE", "02-aa-bb-cc-dd-ee"));
  EXPECT_FALSE(bSameMac("02:aa:bb:cc:dd:ef", "02:aa:bb:cc:dd:ee"));
  EXPECT_FALSE(bSameMac("", ""));
  EXPECT_FALSE(bSameMac("junk", "junk"));
}
