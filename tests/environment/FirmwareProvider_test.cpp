/*
 * Checks how the ARM provider fills the shared firmware registry and prints it to the log. init()
 * sets the ARM record, updateFrom() takes the other two from a received list, and printVersion()
 * writes those that have a version.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "environment/FirmwareFactory.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "utils/Debug.h"

namespace {

class FirmwareProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives each test, so it is emptied first. init() has to follow, or the ARM
    // record would be wiped again.
    FirmwareFactory::getInfo().assign(3, FirmwareInfo());
    m_provider.init(E_FW_SETUP_DEFAULT);
  }
  // The print flag is global; one test turns it off.
  void TearDown() override { g_DebugMsgOn = 1; }

  std::string printed() {
    CapturedLog log;
    m_provider.printVersion();
    return log.text();
  }

  FirmwareFactory m_factory;
  details::ArmFwProvider m_provider;
};

}  // namespace

// Records are matched by position. The first, "x,y,1", is ignored because ARM keeps its own, and
// the fourth has no place in the registry.
TEST_F(FirmwareProviderTest, UpdateTakesDspAndFlRecordsOnly) {
  m_provider.updateFrom(m_factory.fromString("x,y,1|2.0,Feb 2 2023,8|3.1,Mar 3 2023,9|4,4,4|"));
  EXPECT_EQ(m_factory.toString(FirmwareFactory::getInfo()),
            "2.6.0,Oct 18 2022,0|2.0,Feb 2 2023,8|3.1,Mar 3 2023,9|");
  EXPECT_EQ(printed(),
            "\nFirmware Information:\n*********************\n"
            "Device: ARM Version: 2.6.0 Build Date: Oct 18 2022 Build Nr: 0\n"
            "Device: DSP Version: 2.0 Build Date: Feb 2 2023 Build Nr: 8\n"
            "Device: F&L Version: 3.1 Build Date: Mar 3 2023 Build Nr: 9\n"
            "\n");
}

TEST_F(FirmwareProviderTest, RecordsWithoutVersionAreNotPrinted) {
  m_provider.updateFrom(m_factory.fromString("x,y,1|None,None,0|3.1,Mar 3 2023,9|"));
  const std::string text = printed();
  EXPECT_NE(text.find("Device: ARM"), std::string::npos);
  EXPECT_EQ(text.find("Device: DSP"), std::string::npos);
  EXPECT_NE(text.find("Device: F&L Version: 3.1"), std::string::npos);
}

// The second list ends after DSP, so F&L keeps 3.1 from the first. An empty list changes nothing.
TEST_F(FirmwareProviderTest, ShortListLeavesTheMissingRecords) {
  m_provider.updateFrom(m_factory.fromString("x,y,1|2.0,Feb 2 2023,8|3.1,Mar 3 2023,9|"));
  m_provider.updateFrom(m_factory.fromString("x,y,1|5.0,May 5 2025,5|"));
  EXPECT_EQ(m_factory.toString(FirmwareFactory::getInfo()),
            "2.6.0,Oct 18 2022,0|5.0,May 5 2025,5|3.1,Mar 3 2023,9|");
  m_provider.updateFrom({});
  EXPECT_EQ(FirmwareFactory::getInfo()[FirmwareFactory::kDsp].version, "5.0");
}

TEST_F(FirmwareProviderTest, NothingPrintedWhileTheDebugPrintIsOff) {
  g_DebugMsgOn = 0;
  EXPECT_EQ(printed(), "");
  CapturedLog log;
  vInitFirmwareVersion(E_FW_SETUP_DEFAULT);
  EXPECT_EQ(log.text(), "");
}

// Default records have the version "None", so only the heading and the closing blank line remain.
TEST_F(FirmwareProviderTest, PrinterWritesTheGivenList) {
  std::ostringstream out;
  details::FwVersionPrinter().print(out, std::vector<FirmwareInfo>(3));
  EXPECT_EQ(out.str(), "\nFirmware Information:\n*********************\n\n");
}
