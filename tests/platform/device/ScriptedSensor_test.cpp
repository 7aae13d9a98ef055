/*
 * Checks how a scripted sensor fills its I/O lines from a text file. A line that no valid entry
 * names is a low input. Values written with setIoLine hold until the script file changes; the
 * sensor then takes its lines from the new text alone.
 */
#include "platform/device/ScriptedSensor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/device/TempScript.h"

namespace {

bool same(Device::ScriptedSensor::IoLine line, bool output, bool level) {
  return line.output == output && line.level == level;
}

TEST(ScriptedSensor, WithoutScriptEveryLineIsALowInput) {
  Device::ScriptedSensor none("");
  Device::ScriptedSensor missing("/nonexistent/script");
  // Runs from -1 to 4 to ask for the numbers just outside the four lines too; they answer like a
  // line that was not set.
  for (int line = -1; line <= 4; ++line) {
    EXPECT_TRUE(same(none.ioLine(line), false, false));
    EXPECT_TRUE(same(missing.ioLine(line), false, false));
  }
}

TEST(ScriptedSensor, ReadsTheLinesAndSkipsWhatItDoesNotKnow) {
  TempScript script;
  script.write(
      "# lines\n"
      "io 0 output 1\n"
      "step 7 100\n"
      "io 1 output 2\n"     // bad level
      "io 4 output 1\n"     // no such line
      "io 2 sideways 1\n"   // bad direction
      "io 3 input 1 extra\n"
      "io 3 input 1\n");
  Device::ScriptedSensor sensor(script.path());
  EXPECT_TRUE(same(sensor.ioLine(0), true, true));
  EXPECT_TRUE(same(sensor.ioLine(1), false, false));
  EXPECT_TRUE(same(sensor.ioLine(2), false, false));
  EXPECT_TRUE(same(sensor.ioLine(3), false, true));
}

TEST(ScriptedSensor, FollowsAChangedScriptAndKeepsWritesUntilThen) {
  TempScript script;
  script.write("io 1 output 0\n");
  Device::ScriptedSensor sensor(script.path());
  EXPECT_TRUE(same(sensor.ioLine(1), true, false));
  sensor.setIoLine(1, {true, true});
  EXPECT_TRUE(same(sensor.ioLine(1), true, true));

  script.write("io 1 input 1\nio 2 output 1\n");  // a different size is always seen
  EXPECT_TRUE(same(sensor.ioLine(1), false, true));
  EXPECT_TRUE(same(sensor.ioLine(2), true, true));
  script.write("");
  EXPECT_TRUE(same(sensor.ioLine(2), false, false));
}

TEST(ScriptedSensor, PathFromTheEnvironment) {
  ::unsetenv(Device::ScriptedSensor::kScriptVariable);
  EXPECT_EQ(Device::ScriptedSensor::scriptPathFromEnvironment(), "");
  ::setenv(Device::ScriptedSensor::kScriptVariable, "/tmp/x", 1);
  EXPECT_EQ(Device::ScriptedSensor::scriptPathFromEnvironment(), "/tmp/x");
  ::unsetenv(Device::ScriptedSensor::kScriptVariable);
}

}  // namespace
