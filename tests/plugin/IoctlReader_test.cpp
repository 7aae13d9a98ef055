/*
 * Checks the reader that fetches driver parameters, the XML descriptor and the register block from
 * the FPGA device. Every request needs openDevice to have succeeded first. Failures come back as a
 * false flag or a null pointer, with the cause in the log, so the tests check both.
 */
#include "plugin/IoctlReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/plugin/support/FakeDriver.h"
#include "tests/plugin/support/LogCapture.h"

namespace {

using namespace kestrel_test;

// The reader starts out closed, and each test opens it itself, which lets a test change the driver
// beforehand.
class IoctlReaderTest : public ::testing::Test {
protected:
  LogCapture m_log;
  FakeDriver m_driver;
  Device::IoctlReader m_reader{false};
};

TEST_F(IoctlReaderTest, ReadsTheUserParametersOfAReadyDriver) {
  m_driver.setWriteIndex(5);
  ASSERT_TRUE(m_reader.openDevice());
  bool ok = false;
  const FPGA_USER_PARAMS_t params = m_reader.getDriverData(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(params.magicId, 60u);
  EXPECT_EQ(params.shmPhysicalAddress, 0x10000000u);
  // The shared memory is the slot count times the frame size: 8 * 65536 = 524288 bytes.
  EXPECT_EQ(params.shmSize, 8u * 65536u);
  EXPECT_EQ(params.bufferCount, 8u);
  EXPECT_EQ(params.frameSize, 65536u);
  EXPECT_EQ(params.writeIndex, 5u);
}

TEST_F(IoctlReaderTest, ADriverNotReadyIsReported) {
  ASSERT_TRUE(m_reader.openDevice());
  // Starts as true, so a call that failed without writing the flag would be noticed.
  bool ok = true;
  m_driver.set("magic", 61);
  m_reader.getDriverData(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(m_log.contains("FPGA driver not ready - FPGA driver return wrong \"magic id\" (61)"));

  // Puts the good id back, so that the next failure can come only from the error number.
  m_driver.set("magic", 60);
  m_driver.set("params_errno", EBUSY);
  m_reader.getDriverData(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(m_log.contains("FPGA driver not ready - get user params fail (16: \"Device or resource busy\")"));
}

TEST_F(IoctlReaderTest, EveryRequestOfAClosedReaderFails) {
  bool ok = true;
  m_reader.getDriverData(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(m_reader.readXmlDescriptor(), nullptr);
  EXPECT_EQ(m_reader.readFPGARegsCS0(), nullptr);
  // Each message carries the name of the refused request, so all three have to be logged
  // separately.
  EXPECT_TRUE(m_log.contains("getDriverData(): Driver params reader is not ready"));
  EXPECT_TRUE(m_log.contains("readXmlDescriptor(): Driver params reader is not ready"));
  EXPECT_TRUE(m_log.contains("readFPGARegsCS0(): Driver params reader is not ready"));
}

TEST_F(IoctlReaderTest, AMissingDeviceFailsToOpen) {
  m_driver.set("fpga", "absent");
  EXPECT_FALSE(m_reader.openDevice());
  EXPECT_FALSE(m_reader.isOpen());
  EXPECT_TRUE(m_log.contains("FPGA device \"/dev/fpga\" opening failed (\"No such file or directory\")"));
}

TEST_F(IoctlReaderTest, ReadsTheXmlDescriptor) {
  m_driver.setXml("<device name=\"scanner\"/>");
  ASSERT_TRUE(m_reader.openDevice());
  const uint8_t* record = m_reader.readXmlDescriptor();
  ASSERT_NE(record, nullptr);
  // The text begins 16 bytes into the record, after its header.
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 16), "<device name=\"scanner\"/>");

  m_driver.set("xml", "");
  EXPECT_EQ(m_reader.readXmlDescriptor(), nullptr);
  EXPECT_TRUE(m_log.contains("Get xml descriptor fail (61: "));
}

TEST_F(IoctlReaderTest, AnUnterminatedDescriptorIsRefused) {
  // The record is 0x20000 = 131072 bytes, 16 of them header, so 131056 characters leave no room
  // for a zero byte. One character fewer, 131055, leaves exactly one.
  m_driver.setXml(std::string(0x20000 - 16, 'x'));  // fills the record, no terminator
  ASSERT_TRUE(m_reader.openDevice());
  EXPECT_EQ(m_reader.readXmlDescriptor(), nullptr);
  EXPECT_TRUE(m_log.contains("text not terminated"));

  m_driver.setXml(std::string(0x20000 - 17, 'x'));  // the longest text that fits
  EXPECT_NE(m_reader.readXmlDescriptor(), nullptr);
}

TEST_F(IoctlReaderTest, ReadsTheRegisterBlock) {
  ASSERT_TRUE(m_reader.openDevice());
  const uint8_t* regs = m_reader.readFPGARegsCS0();
  ASSERT_NE(regs, nullptr);
  // The expected byte is the low eight bits of the formula: index 4095 gives 28668, which is 252.
  // The indexes cover both ends and the middle of the 8192-byte block.
  for (unsigned i : {0u, 1u, 4095u, 8191u}) EXPECT_EQ(regs[i], static_cast<uint8_t>(i * 7 + 3)) << i;

  m_driver.set("regs_magic", 3);
  EXPECT_EQ(m_reader.readFPGARegsCS0(), nullptr);
  EXPECT_TRUE(m_log.contains("FPGA driver return wrong id (3)"));
  // The wrong id is still set, so this also shows that a failed request is reported ahead of the
  // id check.
  m_driver.set("regs_errno", EIO);
  EXPECT_EQ(m_reader.readFPGARegsCS0(), nullptr);
  EXPECT_TRUE(m_log.contains("Get regs fail (5: \"Input/output error\")"));
}

// Two threads send different requests through one reader, 200 each, without any locking of their
// own. The reader itself has to keep them apart for every one to succeed.
TEST_F(IoctlReaderTest, RequestsFromSeveralThreadsAreSerialised) {
  ASSERT_TRUE(m_reader.openDevice());
  m_driver.setXml("<x/>");
  std::thread other([this] {
    for (int i = 0; i < 200; ++i) ASSERT_NE(m_reader.readFPGARegsCS0(), nullptr);
  });
  for (int i = 0; i < 200; ++i) {
    bool ok = false;
    m_reader.getDriverData(&ok);
    ASSERT_TRUE(ok);
  }
  other.join();
}

}  // namespace
