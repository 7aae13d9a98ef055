#include "plugin/EmbeddedDataProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/plugin/support/FakeDriver.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/LogCapture.h"

namespace {

using namespace kestrel_test;

// The provider is declared last, so it is built after the log capture and the driver and destroyed
// before them.
class EmbeddedDataProviderTest : public ::testing::Test {
protected:
  LogCapture m_log;
  FakeDriver m_driver{8, 16384};
  std::unique_ptr<Device::EmbeddedDataProvider> m_provider = std::make_unique<Device::EmbeddedDataProvider>(false);
};

TEST_F(EmbeddedDataProviderTest, OpensReadsAndCloses) {
  // Before init the calls answer false or null, and after close they must do so again.
  EXPECT_FALSE(m_provider->getStatus());
  EXPECT_FALSE(m_provider->readScan());
  EXPECT_EQ(m_provider->getDecodedScan(), nullptr);

  ASSERT_TRUE(m_provider->init());
  EXPECT_TRUE(m_provider->getStatus());
  LinearFrame f;
  f.pictureCounter = 42;
  f.columns = 100;
  m_driver.putFrame(0, linearFrame(f));
  m_driver.setWriteIndex(1);
  ASSERT_TRUE(m_provider->readScan());
  ASSERT_NE(m_provider->getDecodedScan(), nullptr);
  EXPECT_EQ(m_provider->getDecodedScan()->pictureCounter, 42);
  EXPECT_NE(m_provider->getCurrentScan(), nullptr);

  // Opening again starts over: frames before the opening are not read.
  ASSERT_TRUE(m_provider->init());
  // The second init already started from write index 1, so setting the same value leaves nothing
  // pending.
  m_driver.setWriteIndex(1);
  EXPECT_FALSE(m_provider->readScan());

  m_provider->close();
  EXPECT_FALSE(m_provider->getStatus());
  EXPECT_FALSE(m_provider->readScan());
  EXPECT_EQ(m_provider->getDecodedScan(), nullptr);
  EXPECT_EQ(m_provider->getCurrentScan(), nullptr);
}

TEST_F(EmbeddedDataProviderTest, AFailedOpeningLeavesItClosed) {
  const struct {
    const char* key;
    const char* value;
    const char* logText;
  } cases[] = {
      {"fpga", "absent", "FPGA device \"/dev/fpga\" opening failed"},
      {"magic", "61", "Can't attach to SHM buffer memory!"},
      {"slots", "0", "Can't attach to SHM buffer memory!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case gets its own driver, which stands in for the fixture's one while it lives.
    FakeDriver driver(8, 16384);
    driver.set(c.key, c.value);
    // Two cases expect the same text; without clearing, the last could pass on the message of the
    // one before.
    m_log.clear();
    EXPECT_FALSE(m_provider->init());
    EXPECT_FALSE(m_provider->getStatus());
    EXPECT_TRUE(m_log.contains(c.logText));
    EXPECT_EQ(m_provider->getDecodedScan(), nullptr);
  }
}

TEST_F(EmbeddedDataProviderTest, CopiesTheDescriptorOnlyWhenItFits) {
  const std::string text = "<scanner model=\"K1\"/>";
  m_driver.setXml(text);
  ASSERT_TRUE(m_provider->init());
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  // The text is 21 characters long. A size of 21 leaves no room for the terminator, so the call
  // gives -1 and must not touch the buffer; 22 is enough and returns 21.
  EXPECT_EQ(m_provider->getDeviceXmlDescriptor(buffer, static_cast<unsigned>(text.size())), -1);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(m_provider->getDeviceXmlDescriptor(buffer, static_cast<unsigned>(text.size() + 1)),
            static_cast<int>(text.size()));
  EXPECT_STREQ(buffer, text.c_str());
}

TEST_F(EmbeddedDataProviderTest, EachWriteIsOneOpenWriteAndClose) {
  EXPECT_EQ(m_provider->writeDataToDevice({'g', 'a', 'i', 'n', '=', '3'}), 6);
  // An empty parameter still reaches the driver as a write of its own, which is why the list below
  // has two entries.
  EXPECT_EQ(m_provider->writeDataToDevice({}), 0);
  const std::vector<std::string> expected = {"gain=3", ""};
  EXPECT_EQ(m_driver.actionWrites(), expected);
}

TEST_F(EmbeddedDataProviderTest, AFailedWriteAnswersMinusOne) {
  m_driver.set("action", "fail_write");
  EXPECT_EQ(m_provider->writeDataToDevice({'x'}), -1);
  EXPECT_TRUE(m_log.contains("Write param fail (5: \"Input/output error\")"));
  // The write call now fails at the opening instead. Both failures return -1, so only the log
  // tells them apart.
  m_driver.set("action", "absent");
  EXPECT_EQ(m_provider->writeDataToDevice({'x'}), -1);
  EXPECT_TRUE(m_log.contains(
      "device \"/sys/class/Keldra/fpga/action\" opening failed (2: \"No such file or directory\")"));
}

TEST_F(EmbeddedDataProviderTest, RegistersNeedAnOpenDriver) {
  EXPECT_EQ(m_provider->getFPGARegsCS0(), nullptr);
  ASSERT_TRUE(m_provider->init());
  EXPECT_NE(m_provider->getFPGARegsCS0(), nullptr);
}

}  // namespace
