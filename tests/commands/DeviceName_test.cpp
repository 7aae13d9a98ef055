/*
 * Runs a table of raw names through the in-place correction and compares each result; an input
 * with nothing usable in it becomes the default name.
 */
#include "commands/DeviceName.h"

#include <gtest/gtest.h>

TEST(DeviceName, Corrections) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "Vexalo"},          {"line 4 #2", "line42"}, {"-.cam.-", "cam"},
      {".-.-", "Vexalo"},      {"a.b-c", "a.b-c"},      {"\xC3\xA4x", "x"},
      {"#-ok-#", "ok"},
  };
  for (const auto& c : cases) {
    std::string name = c.in;
    validateAndCorrectDeviceName(name);
    EXPECT_EQ(name, c.out) << c.in;
  }
}
