/*
 * Plays sensor scripts step by step and checks the codes returned, the pace of the steps, and what
 * triggers and dropped frames do in between. A script lists steps that run once and may name a
 * sequel that repeats after them; without one the sensor is idle. An accepted trigger waits for a
 * step that can answer it. State carries over from call to call, so the order of calls in a test
 * is part of what it checks.
 */
#include "platform/device/SensorSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/device/TempScript.h"

namespace {

using Device::SensorSteps;
using Clock = std::chrono::steady_clock;

// Each call to step moves the script on and may wait for the period, so a second take continues
// where the first ended.
std::vector<int> take(SensorSteps& steps, int count) {
  std::vector<int> codes;
  for (int i = 0; i < count; ++i) codes.push_back(steps.step());
  return codes;
}

TEST(SensorSteps, WithoutScriptTheSensorIsIdle) {
  SensorSteps none("", Env::real());
  SensorSteps missing("/nonexistent/script", Env::real());
  // kIdle is the 7 that the later tests write as a number.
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
  SensorSteps steps(script.path(), Env::real());
  // Words and numbers mix in a steps line: idle is 7, new-data 1, connected 2, lost 3 and
  // output-ready 4, while 5, 6 and 0 stand for themselves. After these eight steps the sequel
  // gives 1 on each further call.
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
  SensorSteps steps(script.path(), Env::real());
  // Only the last steps line counts and gives 2. The sequel line with an extra word is dropped, so
  // idle steps follow.
  EXPECT_EQ(take(steps, 3), (std::vector<int>{2, 7, 7}));
}

TEST(SensorSteps, AChangedScriptStartsOver) {
  TempScript script;
  script.write("period 1\nsteps lost\n");
  SensorSteps steps(script.path(), Env::real());
  EXPECT_EQ(take(steps, 2), (std::vector<int>{3, 7}));
  script.write("period 1\nsteps connected lost\n");
  // The position in the old script is forgotten: the new one plays from its first step.
  EXPECT_EQ(take(steps, 3), (std::vector<int>{2, 3, 7}));
}

TEST(SensorSteps, ReportsArticleAndSerialOnlyWhenBothAreNamed) {
  TempScript script;
  script.write("article A-1 rev 2\n");
  SensorSteps steps(script.path(), Env::real());
  std::string article = "kept";
  std::string serial = "kept";
  // With the serial missing, even the article that the script does name must not be written to the
  // caller's string.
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
  SensorSteps steps(script.path(), Env::real());
  steps.step();  // the first frame is ready at once
  const auto start = Clock::now();
  take(steps, 5);
  const auto elapsed = Clock::now() - start;
  // Five periods of 20 ms make 100 ms, and the lower bound leaves 5 ms of tolerance. The upper
  // bound is wide for a busy machine, yet would catch steps that take four periods each.
  EXPECT_GE(elapsed, std::chrono::milliseconds(95));
  EXPECT_LT(elapsed, std::chrono::milliseconds(400));
}

TEST(SensorSteps, ASlowCallerGetsOneReadyFrameNotABacklog) {
  TempScript script;
  script.write("period 20\nthen idle\n");
  SensorSteps steps(script.path(), Env::real());
  steps.step();
  // This sleep spans ten periods. If missed frames queued up, the three steps below would return
  // at once; instead two of them wait, about 40 ms in all.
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
    SensorSteps steps(script.path(), Env::real());
    Device::SensorScript::Sample sample;
    ASSERT_TRUE(steps.sample(sample)) << c.text;
    EXPECT_EQ(sample.width, 4) << c.text;
    EXPECT_EQ(sample.frameLevel, c.frameLevel) << c.text;
  }
}

// The script's steps and triggers in between: "T+" a trigger the sensor takes,
// "T-" one it refuses, a number the code of the next step.
struct TriggerCase {
  const char* name;
  const char* script;  // null: no script file
  const char* actions;
};

// Each case becomes a test of its own, named by its name field, so names must be unique and hold
// only letters, digits and underscores.
class TriggeredSteps : public testing::TestWithParam<TriggerCase> {};

TEST_P(TriggeredSteps, PlayAsTheSensorWouldDeliver) {
  const TriggerCase& c = GetParam();
  TempScript script;
  // A null script writes nothing, so the sensor gets a path at which there is no file.
  if (c.script != nullptr) script.write(c.script);
  SensorSteps steps(script.path(), Env::real());
  std::istringstream actions(c.actions);
  std::string action;
  int at = 0;
  while (actions >> action) {
    if (action == "T+" || action == "T-") {
      EXPECT_EQ(steps.trigger(), action == "T+") << "action " << at;
    } else {
      EXPECT_EQ(steps.step(), std::stoi(action)) << "action " << at;
    }
    ++at;
  }
}

// An idle or new-data step answers a waiting trigger with 1. In "T+ 2 4 42 1 7" the trigger waits
// through three other steps, the first idle step turns into 1, and the next is idle again. A loss,
// 3 or 6, drops a waiting trigger and refuses new ones until 2 or 5 brings the sensor back.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggeredSteps,
    testing::Values(
        TriggerCase{"AnIdleStepDeliversOneFrame", "period 1\nthen idle\n", "7 T+ 1 7 7"},
        TriggerCase{"TwoTriggersBeforeTheStepAreOneFrame", "period 1\nthen idle\n", "T+ T+ 1 7"},
        TriggerCase{"ANewDataStepTakesIt", "period 1\nsteps new-data idle\n", "T+ 1 7"},
        TriggerCase{"OtherStepsLeaveItWaiting",
                    "period 1\nsteps connected output-ready 42\nthen idle\n", "T+ 2 4 42 1 7"},
        TriggerCase{"ALostSensorDropsItAndRefusesMore", "period 1\nsteps lost\nthen idle\n",
                    "T+ 3 7 T- 7"},
        TriggerCase{"AQuietLossCountsToo", "period 1\nsteps 6 5\nthen idle\n", "6 T- 5 T+ 1"},
        TriggerCase{"AReconnectedSensorTakesItAgain",
                    "period 1\nsteps lost connected\nthen idle\n", "3 T- 2 T+ 1 7"},
        TriggerCase{"NoScriptNoSensor", nullptr, "T- 7"}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

// An empty path also means no sensor: the trigger is refused, while step still gives idle.
TEST(SensorSteps, NoScriptPathNoTrigger) {
  SensorSteps none("", Env::real());
  EXPECT_FALSE(none.trigger());
  EXPECT_EQ(none.step(), SensorSteps::kIdle);
}

}  // namespace

namespace {

// A frame dropped unevaluated gives back the trigger it answered, and only that:
// a scripted frame or an idle step dropped asks for nothing, a lost step ends it.
TEST(SensorSteps, ADroppedFrameOfATriggerIsTakenAgain) {
  enum Action { kTrigger, kDrop };
  const struct {
    const char* script;
    std::vector<Action> before;  // ahead of the first step
    std::vector<Action> between;  // after the first step
    std::vector<int> codes;       // the second and third steps
  } cases[] = {
      {"period 1\nthen idle\n", {kTrigger}, {kDrop}, {1, 7}},
      {"period 1\nthen idle\n", {kTrigger}, {}, {7, 7}},
      {"period 1\nthen idle\n", {kTrigger}, {kDrop, kDrop}, {1, 7}},
      {"period 1\nsteps new-data\nthen idle\n", {}, {kDrop}, {7, 7}},
      {"period 1\nthen idle\n", {}, {kDrop}, {7, 7}},
      {"period 1\nsteps new-data lost\nthen idle\n", {kTrigger}, {kDrop}, {3, 7}},
  };
  // In the first case the trigger makes the first step a frame, the drop gives the trigger back,
  // and the next steps are 1 and 7. Two drops in a row still give back only one. In the last case
  // the lost step ends the returned trigger, so 3 is followed by 7.
  for (const auto& c : cases) {
    TempScript script;
    script.write(c.script);
    SensorSteps steps(script.path(), Env::real());
    // Both branches of the conditional must have the same type, so the result of trigger is cast
    // to void to match dropFrame.
    for (Action a : c.before) a == kTrigger ? (void)steps.trigger() : steps.dropFrame();
    // The code of this step is not compared; it only produces what the drops below act on.
    steps.step();
    for (Action a : c.between) a == kTrigger ? (void)steps.trigger() : steps.dropFrame();
    EXPECT_EQ(take(steps, 2), c.codes) << c.script;
  }
}

}  // namespace
