/*
 * Checks how the state and direction of the digital lines get from a device into a report. A
 * script file plays the sensor, a container wraps it and a device set holds the container;
 * fillReportDataFromDevice then copies the figures into the report's lines. Hand-built raw devices
 * cover the cases where the expected features are missing or of another kind. The last tests go
 * through a whole device manager and through the reset of the lines.
 */
#include "environment/ReportDeviceIo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MessageQueue/Message.h"
#include "environment/Report.h"
#include "platform/device/DeviceSet.h"
#include "platform/device/DigitalIoDevice.h"
#include "platform/device/Manager.h"
#include "tests/platform/device/TempScript.h"

namespace {

std::shared_ptr<Device::Container> device(const std::string& script, int selectorLines = 4) {
  auto sensor = std::make_shared<Device::ScriptedSensor>(script);
  return std::make_shared<Device::Container>(
      "sensor", std::make_shared<Device::DigitalIoDevice>(sensor, selectorLines));
}

// The lines come from a new report, so the tests work on the same channels and start values as the
// real one.
std::vector<cReportIo> freshLines() {
  cReport report;
  return report.m_vecIo;
}

TEST(ReportDeviceIo, LinesFromTheScriptedDevice) {
  TempScript script;
  script.write("io 2 output 1\nio 0 input 1\n");
  Device::DeviceSet devices;
  // Cleared first, so that the set holds just the devices the test adds.
  devices.clear();
  devices.add(device(script.path()));
  std::vector<cReportIo> lines = freshLines();
  ASSERT_TRUE(fillReportDataFromDevice(lines, devices));
  const int expected[4][2] = {{1, 1}, {0, 1}, {1, 2}, {0, 1}};  // state, direction
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].m_s32State, expected[i][0]) << i;
    EXPECT_EQ(lines[i].m_s32Direction, expected[i][1]) << i;
  }

  cReport report;
  report.m_bIoState = true;
  report.m_vecIo = lines;
  MessagePtr message(new Message());
  report.serializeToXml(message);
  EXPECT_NE(message->getDataString().find("<Data CH=\"3\" STATE=\"1\" DIR=\"output\"/>"),
            std::string::npos);
}

TEST(ReportDeviceIo, NotExactlyOneDeviceReadsNothing) {
  Device::DeviceSet devices;
  devices.clear();
  std::vector<cReportIo> lines = freshLines();
  EXPECT_FALSE(fillReportDataFromDevice(lines, devices));
  // Two devices are refused just like none, since the report has room for the lines of one.
  devices.add(device(""));
  devices.add(device(""));
  EXPECT_FALSE(fillReportDataFromDevice(lines, devices));
}

TEST(ReportDeviceIo, ADeviceWithoutDigitalIoReadsNothing) {
  Device::DeviceSet devices;
  devices.clear();
  auto raw = std::make_shared<Device::RawDevice>();
  // The category is there with a selector, but has neither LineMode nor LineStatus.
  raw->addCategory("DigitalIOControl").addFeature("LineSelector", 0);
  devices.add(std::make_shared<Device::Container>("bare", raw));
  std::vector<cReportIo> lines = freshLines();
  EXPECT_FALSE(fillReportDataFromDevice(lines, devices));
}

TEST(ReportDeviceIo, ASelectorOfTheWrongKindFails) {
  Device::DeviceSet devices;
  devices.clear();
  auto raw = std::make_shared<Device::RawDevice>();
  Device::FeatureCategory& io = raw->addCategory("DigitalIOControl");
  // All three features exist this time, but the selector is a plain integer, so finding the names
  // alone must not be enough.
  io.addFeature("LineSelector", 2);
  io.addFeature("LineMode", 0);
  io.addFeature("LineStatus", false);
  devices.add(std::make_shared<Device::Container>("odd", raw));
  std::vector<cReportIo> lines = freshLines();
  EXPECT_FALSE(fillReportDataFromDevice(lines, devices));
}

TEST(ReportDeviceIo, ALineTheSelectorDoesNotOfferReadsNothing) {
  TempScript script;
  script.write("io 2 output 1\nio 3 output 1\n");
  Device::DeviceSet devices;
  devices.clear();
  devices.add(device(script.path(), 3));
  std::vector<cReportIo> lines = freshLines();
  ASSERT_TRUE(fillReportDataFromDevice(lines, devices));
  EXPECT_EQ(lines[2].m_s32State, 1);
  EXPECT_EQ(lines[2].m_s32Direction, cReportIo::kDirectionOutput);
  EXPECT_EQ(lines[3].m_s32State, 0);
  EXPECT_EQ(lines[3].m_s32Direction, cReportIo::kDirectionNothing);
}

TEST(ReportDeviceIo, TheManagersSensorFollowsItsScript) {
  TempScript script;
  script.write("io 1 output 1\n");
  ::setenv(Device::ScriptedSensor::kScriptVariable, script.path().c_str(), 1);
  // The script variable is set just while the manager is built. The later readings show that the
  // sensor keeps the path and reads the script again each time.
  Device::Manager manager{Env::real()};
  ::unsetenv(Device::ScriptedSensor::kScriptVariable);
  cReport report;
  report.readIoDataDevice(manager);
  EXPECT_TRUE(report.m_bNewData);
  EXPECT_EQ(report.m_vecIo[1].m_s32State, 1);
  EXPECT_EQ(report.m_vecIo[1].m_s32Direction, cReportIo::kDirectionOutput);

  script.write("io 1 input 0\nio 3 output 1\n");
  report.readIoDataDevice(manager);
  EXPECT_EQ(report.m_vecIo[1].m_s32Direction, cReportIo::kDirectionInput);
  EXPECT_EQ(report.m_vecIo[3].m_s32State, 1);

  // Without its device every line reads nothing, and the figures still count as new.
  manager.devices().clear();
  // Lowered by hand, so that a raised flag afterwards can come only from the next reading.
  report.m_bNewData = false;
  report.readIoDataDevice(manager);
  EXPECT_TRUE(report.m_bNewData);
  for (const cReportIo& line : report.m_vecIo) {
    EXPECT_EQ(line.m_s32Direction, cReportIo::kDirectionNothing);
  }
}

TEST(ReportDeviceIo, ResetClearsEveryLine) {
  std::vector<cReportIo> lines = freshLines();
  // Gives each line a state and a direction other than the defaults and keeps its channel, so the
  // reset has something to clear.
  for (cReportIo& line : lines) line = {line.m_s32Channel, 1, cReportIo::kDirectionOutput};
  resetIoDataToDefault(lines);
  for (const cReportIo& line : lines) {
    EXPECT_EQ(line.m_s32State, 0);
    EXPECT_EQ(line.m_s32Direction, cReportIo::kDirectionNothing);
  }
}

}  // namespace
