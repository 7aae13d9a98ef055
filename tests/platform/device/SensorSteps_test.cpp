#include "platform/device/SensorSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/device/TempScript.h"

namespace {

using Device::SensorSteps;
using Clock = std::chrono::steady_clock;

std::vector<int> take(SensorSteps& steps, int count) {
  std::vector<int> codes;
  for (int i = 0; i < count; ++i) codes.push_back(steps.step());
  return codes;
}

TEST(SensorSteps, WithoutScriptTheSensorIsIdle) {
  SensorSteps none("");
  SensorSteps missing("/nonexistent/script");
  EXPECT_EQ(take(none, 3), std::vector<int>(3, SensorSteps::kIdle));
  EXPECT_EQ(take(missing, 3), std::vector<int>(3, SensorSteps::kIdle));
  std::string article;
  std::string serial;
  EXPECT_FALSE(none.articleSerialNumber(article, serial));
}

TEST(SensorSteps, PlaysTheStepsOnceThenTheirSequel) {
  TempScript script;
  script.write(
      "io 0 output 1\n"
      "period 1\n"
      "steps idle new-data connected lost output-ready 5 6 0\n"
      "then new-data\n");
  SensorSteps steps(script.path());
  EXPECT_EQ(take(steps, 10), (std::vector<int>{7, 1, 2, 3, 4, 5, 6, 0, 1, 1}));
}

TEST(SensorSteps, SkipsLinesItCannotReadWhole) {
  TempScript script;
  script.write(
      "period 1\n"
      "steps lost sideways\n"  // an unknown word drops the whole line
      "steps 100\n"
      "then idle extra\n"
      "period 0\n"
      "steps connected\n");
  SensorSteps steps(script.path());
  EXPECT_EQ(take(steps, 3), (std::vector<int>{2, 7, 7}));
}

TEST(SensorSteps, AChangedScriptStartsOver) {
  TempScript script;
  script.write("period 1\nsteps lost\n");
  SensorSteps steps(script.path());
  EXPECT_EQ(take(steps, 2), (std::vector<int>{3, 7}));
  script.write("period 1\nsteps connected lost\n");
  EXPECT_EQ(take(steps, 3), (std::vector<int>{2, 3, 7}));
}

TEST(SensorSteps, ReportsArticleAndSerialOnlyWhenBothAreNamed) {
  TempScript script;
  script.write("article A-1 rev 2\n");
  SensorSteps steps(script.path());
  std::string article = "kept";
  std::string serial = "kept";
  EXPECT_FALSE(steps.articleSerialNumber(article, serial));
  EXPECT_EQ(article, "kept");
  script.write("article A-1 rev 2\nserial S-2\n");
  ASSERT_TRUE(steps.articleSerialNumber(article, serial));
  EXPECT_EQ(article, "A-1 rev 2");
  EXPECT_EQ(serial, "S-2");
}

// A loop over step() must not spin, whatever the sensor does.
TEST(SensorSteps, EachStepTakesOnePeriod) {
  TempScript script;
  script.write("period 20\nthen new-data\n");
  SensorSteps steps(script.path());
  steps.step();  // the first frame is ready at once
  const auto start = Clock::now();
  take(steps, 5);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(95));
  EXPECT_LT(elapsed, std::chrono::milliseconds(400));
}

TEST(SensorSteps, ASlowCallerGetsOneReadyFrameNotABacklog) {
  TempScript script;
  script.write("period 20\nthen idle\n");
  SensorSteps steps(script.path());
  steps.step();
  usleep(200 * 1000);
  const auto start = Clock::now();
  take(steps, 3);  // one ready, two more periods
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(35));
}

// Frames a test can tell apart: the level word, before or after the sample line.
TEST(SensorSteps, TheLevelWordChoosesFramesOfTheirOwnNumber) {
  const struct {
    const char* text;
    bool frameLevel;
  } cases[] = {
      {"sample 4 2 1\nlevel frame\n", true},
      {"level frame\nsample 4 2 1\n", true},
      {"sample 4 2 1\nlevel gradient\n", false},
      {"sample 4 2 1\nlevel sometimes\n", false},
      {"sample 4 2 1\nlevel frame extra\n", false},
      {"sample 4 2 1\n", false},
  };
  for (const auto& c : cases) {
    TempScript script;
    script.write(c.text);
    SensorSteps steps(script.path());
    Device::SensorScript::Sample sample;
    ASSERT_TRUE(steps.sample(sample)) << c.text;
    EXPECT_EQ(sample.width, 4) << c.text;
    EXPECT_EQ(sample.frameLevel, c.frameLevel) << c.text;
  }
}

}  // namespace
