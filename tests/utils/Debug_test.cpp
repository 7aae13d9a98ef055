/*
 * Checks the debug print and its formatting helper by capturing standard output. A line holds at
 * most 8191 characters of text, and the newline is added after the cut. Printing depends on the
 * global g_DebugMsgOn, which must be 1, so a test that changes it has to put it back.
 */
#include "utils/Debug.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string captured(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

struct LineCase {
  std::string text;      // printed through "%s"
  std::string expected;  // whole output
};

class DebugPrintf : public testing::TestWithParam<LineCase> {};

TEST_P(DebugPrintf, WritesOneLine) {
  EXPECT_EQ(captured([] { debugPrintf("%s", GetParam().text.c_str()); }), GetParam().expected);
}

// The text goes in as an argument, so its percent signs are plain characters. With 8192 characters
// the last one is dropped, while 8191 still fit.
INSTANTIATE_TEST_SUITE_P(
    Table, DebugPrintf,
    testing::Values(LineCase{"", "\n"}, LineCase{"a%db", "a%db\n"},
                    LineCase{"%s%n%x", "%s%n%x\n"},
                    LineCase{std::string(8191, 'x'), std::string(8191, 'x') + "\n"},
                    LineCase{std::string(8192, 'y'), std::string(8191, 'y') + "\n"},
                    LineCase{std::string(10000, 'z'), std::string(8191, 'z') + "\n"}));

TEST(DebugPrintf, FormatsArguments) {
  EXPECT_EQ(captured([] { debugPrintf("Ombrel going down in %i sec.", 1); }),
            "Ombrel going down in 1 sec.\n");
}

TEST(FormatText, FormatsIntoAStringCutLikeALine) {
  EXPECT_EQ(formatText("%s-%04x", "id", 42u), "id-002a");
  EXPECT_EQ(formatText("%s", std::string(9000, 'q').c_str()), std::string(8191, 'q'));
}

class DebugSwitch : public testing::TestWithParam<int> {
 protected:
  // Runs after a failed check too, so later tests are not silenced.
  void TearDown() override { g_DebugMsgOn = 1; }
};

TEST_P(DebugSwitch, AnyValueButOneSilences) {
  g_DebugMsgOn = GetParam();
  EXPECT_EQ(captured([] { debugPrintf("hidden %d", 7); }), "");
}

INSTANTIATE_TEST_SUITE_P(Table, DebugSwitch, testing::Values(0, 2, -1));

TEST(DebugPrintf, ConcurrentLinesDoNotInterleave) {
  constexpr int kThreads = 8, kLines = 200;
  std::string out = captured([] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        // One letter per thread makes any mixing visible.
        std::string line(120, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) debugPrintf("%s", line.c_str());
      });
    // All threads must finish before the capture ends, or their lines would be missing.
    for (auto& t : threads) t.join();
  });
  std::istringstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // The length catches joined or torn lines, the single letter catches mixed ones, and the count
    // of 8 * 200 = 1600 catches lost ones.
    ASSERT_EQ(line.size(), 120u);
    EXPECT_EQ(std::set<char>(line.begin(), line.end()).size(), 1u) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
