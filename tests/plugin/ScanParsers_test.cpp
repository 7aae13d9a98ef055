/*
 * Feeds hand-built container bytes straight to the parsing functions, without a decoder around
 * them, and checks the fields they leave in a scan record. The general and statistic parsers get a
 * pointer to the container's 8-byte header, while the register bytes start directly with the state
 * byte. The structure dump fills no record, so it is judged by the log lines it writes.
 */
#include "plugin/ScanParsers.h"

#include <gtest/gtest.h>

#include <memory>

#include "plugin/ScanContainers.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/LogCapture.h"

namespace {

using namespace kestrel_test;

class ScanParsersTest : public ::testing::Test {
protected:
  std::unique_ptr<DECODED_SCAN_t> m_scan = std::make_unique<DECODED_SCAN_t>();
};

TEST_F(ScanParsersTest, RegistersGiveStateLineTimeAndEncoderType) {
  // Count A needs the value 5 in both bytes, 128 and 134; one of them alone gives count B.
  const struct {
    uint8_t at128, at134;
    Device::EncoderType expected;
  } cases[] = {{5, 5, Device::ENCODER_COUNT_A}, {5, 4, Device::ENCODER_COUNT_B},
               {0, 5, Device::ENCODER_COUNT_B}, {0, 0, Device::ENCODER_COUNT_B}};
  for (const auto& c : cases) {
    Bytes payload(136, 0);
    payload[0] = 0x81;
    payload[1] = 0xEE;  // not part of the line time
    payload[2] = 0x01;
    payload[3] = 0x02;
    payload[4] = 0x03;
    payload[5] = 0xFF;  // neither
    payload[128] = c.at128;
    payload[134] = c.at134;
    // Starts as count A, so the three cases that expect count B pass only if the parser writes the
    // type.
    Device::EncoderType type = Device::ENCODER_COUNT_A;
    Device::ParseRegistersFPGA(payload.data(), &type, m_scan.get());
    EXPECT_EQ(type, c.expected);
    EXPECT_EQ(m_scan->scannerState, 0x81);
    // Bytes 2 to 4 are read with the lowest first: 01 02 03 becomes 0x030201.
    EXPECT_EQ(m_scan->acquisitionLineTime, 0x030201u);
  }
}

TEST_F(ScanParsersTest, GeneralGivesCounterTimestampEncoderAndIoBits) {
  // Bits 1 and 5 of the first byte become bits 0 and 1 of the state, and the same bits of the
  // second byte become bits 2 and 3. 0xDD has every bit set except 1 and 5, so it must give 0.
  const struct {
    uint8_t ioA, ioB;
    uint8_t expected;
  } io[] = {{0x02, 0x00, 0x1}, {0x20, 0x00, 0x2}, {0x00, 0x02, 0x4}, {0x00, 0x20, 0x8},
            {0xDD, 0xDD, 0x0}, {0xFF, 0xFF, 0xF}};
  for (const auto& c : io) {
    // Built as a frame so the container sits at an odd offset inside it.
    const Bytes frame = FrameBuilder().container(0x1234, Bytes(3)).general(513, 0xA0B0C0D0, 11, 22, c.ioA, c.ioB).build();
    // Skips the main header of 8 bytes and the first container of 8 + 3, which leads to offset 19.
    // The parser therefore has to read its multi-byte fields from unaligned addresses.
    const uint8_t* general = frame.data() + 8 + 11;
    Device::ParseGeneral(general, Device::ENCODER_COUNT_A, m_scan.get());
    EXPECT_EQ(m_scan->pictureCounter, 513);
    EXPECT_EQ(m_scan->timestamp, 0xA0B0C0D0u);
    EXPECT_EQ(m_scan->encoder, 11u);
    EXPECT_EQ(m_scan->ioState, c.expected) << int(c.ioA) << "/" << int(c.ioB);
    // The same bytes hold both counts, and the type passed in picks 11 or 22.
    Device::ParseGeneral(general, Device::ENCODER_COUNT_B, m_scan.get());
    EXPECT_EQ(m_scan->encoder, 22u);
  }
}

TEST_F(ScanParsersTest, StatisticGivesTemperatures) {
  const Bytes frame = FrameBuilder().statistic(200, 17).build();
  Device::ParseStatistic(frame.data() + 8, m_scan.get());
  EXPECT_EQ(m_scan->temperature, 200);
  EXPECT_EQ(m_scan->temperatureLaser, 17);
}

TEST_F(ScanParsersTest, NullContainersChangeNothing) {
  // Marker values, so that a write made despite the null pointer would show.
  m_scan->scannerState = 9;
  m_scan->pictureCounter = 8;
  m_scan->temperature = 7;
  Device::EncoderType type = Device::ENCODER_COUNT_B;
  Device::ParseRegistersFPGA(nullptr, &type, m_scan.get());
  Device::ParseGeneral(nullptr, Device::ENCODER_COUNT_A, m_scan.get());
  Device::ParseStatistic(nullptr, m_scan.get());
  EXPECT_EQ(type, Device::ENCODER_COUNT_B);
  EXPECT_EQ(m_scan->scannerState, 9);
  EXPECT_EQ(m_scan->pictureCounter, 8);
  EXPECT_EQ(m_scan->temperature, 7);
}

TEST_F(ScanParsersTest, StructureDumpListsTheChain) {
  LogCapture log;
  const Bytes frame = FrameBuilder().general(1).container(0x0BADBEEF, Bytes(4)).crc().build();
  Device::ParseContainerStructure(frame.data(), static_cast<uint32_t>(frame.size()));
  std::vector<std::string> texts;
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ(line.level, 4);
    EXPECT_EQ(line.category, "gigE");
    texts.push_back(line.text);
  }
  // Sizes include the 8-byte header, so each offset is the previous one plus its size: 8 + 52 =
  // 60, 60 + 12 = 72, and 84 in total. The unknown id gets no name line.
  const std::vector<std::string> expected = {
      "Main Container: offs=0,\tid=0x21A01FF,\tsize=84",
      "  |-- Main Container (wrapper)",
      "|-- Container: offs=8,\tid=0x21A0101,\tsize=52",
      "  |-- GENERAL_DATA",
      "|-- Container: offs=60,\tid=0xBADBEEF,\tsize=12",
      "|-- Container: offs=72,\tid=0x21AFFFF,\tsize=12",
      "  |-- CRC Container",
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(ScanParsersTest, StructureDumpStopsAtABrokenSizeAndAtTheBytesGiven) {
  LogCapture log;
  // The last argument overrides the declared size with 3. A size below the header's 8 bytes cannot
  // lead to the next container, so the dump lists the broken one, reports it and does not reach
  // the CRC container.
  const Bytes broken = FrameBuilder().general(1).container(0x021A0102, Bytes(), 3).crc().build();
  Device::ParseContainerStructure(broken.data(), static_cast<uint32_t>(broken.size()));
  EXPECT_TRUE(log.contains("Invalid size container chain (<8)"));
  EXPECT_EQ(log.count("|-- Container"), 2u);

  // A main container claiming more than there is: only what was given is read.
  log.clear();
  Bytes liar = FrameBuilder().general(1).build();
  // Bytes 4 and 5 are the low half of the size word, so the main container now claims 65535 bytes
  // while 60 are there.
  liar[4] = 0xFF;
  liar[5] = 0xFF;
  Device::ParseContainerStructure(liar.data(), static_cast<uint32_t>(liar.size()));
  EXPECT_EQ(log.count("|-- Container"), 1u);
}

}  // namespace
