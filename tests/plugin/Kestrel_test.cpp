/*
 * Runs a sensor object and the frame wait against a fake driver and checks what callers get back:
 * coordinates, named values, status codes and written parameter lines. The fixture stores one
 * encoded frame in slot 0 but leaves the write index alone, so a test decides when the frame
 * arrives. Tests that need it go through the helper that opens the sensor, raises the index to 1
 * and reads once; named values and registers are then answered from that frame. Writing parameter
 * text needs no open sensor.
 */
#include "plugin/Kestrel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/FrameWait.h"
#include "tests/plugin/support/FakeDriver.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/LogCapture.h"

namespace {

using namespace kestrel_test;

class KestrelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The values differ from one another so that a mixed-up field shows. The line time 0x00ABCDEF
    // is the 11259375 that the named-value test expects as decimal text.
    LinearFrame f;
    f.pictureCounter = 321;
    f.columns = 1001;
    f.temperature = 55;
    f.temperatureLaser = 48;
    f.lineTime = 0x00ABCDEF;
    m_frame = f;
    m_driver.putFrame(0, linearFrame(f));
  }
  // Opens the sensor and lets it take the frame in slot 0.
  void openWithFrame() {
    // A failed ASSERT returns from this helper only, so the calling test goes on after it.
    ASSERT_TRUE(m_sensor->openTransfer());
    m_driver.setWriteIndex(1);
    ASSERT_EQ(m_sensor->getXZI(m_x.data(), m_z.data(), m_i.data()), 1001);
  }

  LogCapture m_log;
  FakeDriver m_driver{8, 65536};
  // Members are destroyed in reverse order, so the sensor goes before the driver it talks to, and
  // the log capture outlives both.
  std::unique_ptr<Kestrel> m_sensor = std::make_unique<Kestrel>();
  LinearFrame m_frame;
  // getXZI takes bare pointers without a length, so the three buffers must have room for the
  // largest column count.
  std::vector<double> m_x = std::vector<double>(SCAN_MAX_COLUMNS);
  std::vector<double> m_z = std::vector<double>(SCAN_MAX_COLUMNS);
  std::vector<int> m_i = std::vector<int>(SCAN_MAX_COLUMNS);
};

TEST_F(KestrelTest, ProfileIsPeakZeroOfEveryColumn) {
  openWithFrame();
  for (uint32_t c : {0u, 1u, 500u, 999u, 1000u}) {
    const LinSample s = sampleAt(c, 0);
    // The comparison is exact, so the expected value is computed in float and widened to double
    // last, as a double calculation could differ in the final bits.
    EXPECT_EQ(m_x[c], static_cast<double>(m_frame.s1 + static_cast<float>(s.w2) * m_frame.s0)) << c;
    EXPECT_EQ(m_z[c], static_cast<double>(m_frame.s3 + static_cast<float>(s.w0) * m_frame.s2)) << c;
    EXPECT_EQ(m_i[c], s.w1 >> 6) << c;
  }
  EXPECT_EQ(m_sensor->getExtraParameters()->columnCount, 1001u);
  EXPECT_NE(m_sensor->getShmCurrentScanPtr(), nullptr);
}

// A clock that moves only when slept on; `onSleep` runs after each sleep.
class ManualWaitClock : public Device::WaitClock {
public:
  TimePoint now() override { return m_now; }
  void sleepUntil(TimePoint when) override {
    // Time does not run backwards: a sleep until a moment already past leaves the clock as it is
    // but still counts.
    if (when > m_now) m_now = when;
    ++m_sleeps;
    // Calling an empty std::function throws, so the hook is optional. It runs after the time has
    // moved and before the waiting code reads again.
    if (onSleep) onSleep(m_sleeps);
  }
  int sleeps() const { return m_sleeps; }
  std::function<void(int)> onSleep;

private:
  TimePoint m_now{std::chrono::hours(1)};
  int m_sleeps = 0;
};

TEST_F(KestrelTest, NoFrameWithinTheWaitGivesNone) {
  Device::EmbeddedDataProvider provider(false);
  ASSERT_TRUE(provider.init());
  ManualWaitClock clock;
  const auto start = clock.now();
  const auto read = [&] { return provider.readScan(); };
  // The frame lies in slot 0, but the write index was not raised, so each read finds nothing.
  // Thirty equal sleeps over 3 ms make a poll period of 100 microseconds.
  EXPECT_FALSE(Device::waitForFrame(clock, std::chrono::milliseconds(3), read));
  EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(3));
  EXPECT_EQ(clock.sleeps(), 30);  // a read at the start and after every poll period
  provider.close();
}

TEST_F(KestrelTest, AFrameThatComesDuringTheWaitIsTaken) {
  Device::EmbeddedDataProvider provider(false);
  ASSERT_TRUE(provider.init());
  ManualWaitClock clock;
  clock.onSleep = [&](int sleeps) {
    // The first read and those after sleeps one to four fail; the read after the fifth succeeds,
    // which puts the clock exactly five periods past the start.
    if (sleeps == 5) m_driver.setWriteIndex(1);
  };
  const auto start = clock.now();
  EXPECT_TRUE(Device::waitForFrame(clock, Device::kFrameWait, [&] { return provider.readScan(); }));
  EXPECT_EQ(clock.now() - start, 5 * Device::kFramePollPeriod);
  EXPECT_EQ(provider.getDecodedScan()->pictureCounter, 321);
  provider.close();
}

TEST_F(KestrelTest, NamedValuesComeFromTheLastFrame) {
  openWithFrame();
  // Names must match exactly, including case. An unknown name gives the text "0" together with
  // status -3, so the text alone does not tell it from a real zero.
  const struct {
    const char* key;
    const char* value;
    int status;
  } cases[] = {
      {"PictureCounter", "321", 0},
      {"GetPictureCounter", "321", 0},
      {"AcquisitionLineTime", "11259375", 0},
      {"GetAcquisitionLineTime", "11259375", 0},
      {"GetTimestamp", "1321", 0},
      {"Encoder", "77", 0},
      {"GetEncoder", "77", 0},
      {"Temperature", "55", 0},
      {"TemperatureLaser", "48", 0},
      {"IOState", "11", 0},
      {"ScannerState", "3", 0},
      {"temperature", "0", -3},
      {"Timestamp", "0", -3},
      {"", "0", -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Starts at a value no case expects, so a call that leaves the status unwritten is noticed.
    int status = 99;
    EXPECT_EQ(m_sensor->readData(std::string(c.key), &status), c.value);
    EXPECT_EQ(status, c.status);
    char buffer[32];
    EXPECT_EQ(m_sensor->readData(c.key, buffer, sizeof buffer, 0), c.status);
    EXPECT_STREQ(buffer, c.value);
  }
}

TEST_F(KestrelTest, AValueBufferMustHoldTheTerminator) {
  openWithFrame();
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(m_sensor->readData("PictureCounter", buffer, 3, 0), -1);  // "321" needs 4
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(m_sensor->readData("PictureCounter", buffer, 4, 0), 0);
  EXPECT_STREQ(buffer, "321");
  // The size check outranks the unknown name: the answer "0" needs two bytes, so one byte gives -1
  // and not -3.
  EXPECT_EQ(m_sensor->readData("Nothing", buffer, 1, 0), -1);
}

TEST_F(KestrelTest, AClosedSensorHasNoFrameToAnswerFrom) {
  int status = 0;
  EXPECT_EQ(m_sensor->readData(std::string("Temperature"), &status), "0");
  EXPECT_EQ(status, -1);
  // The name is judged even without a frame: a known name gives -1 here, an unknown one still -3.
  EXPECT_EQ(m_sensor->readData(std::string("Unknown"), &status), "0");
  EXPECT_EQ(status, -3);
  EXPECT_EQ(m_sensor->getExtraParameters(), nullptr);
  int connect = -1;
  EXPECT_EQ(m_sensor->getConnectStatus(&connect), 0);
  EXPECT_EQ(connect, 0);
  char xml[16];
  EXPECT_EQ(m_sensor->getXmlDescription(xml, sizeof xml), -2);
}

TEST_F(KestrelTest, ConnectStatusFollowsOpenAndClose) {
  int status = -1;
  ASSERT_TRUE(m_sensor->openTransfer());
  m_sensor->getConnectStatus(&status);
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(m_sensor->closeTransfer());
  m_sensor->getConnectStatus(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m_sensor->type(), 1);
  EXPECT_EQ(m_sensor->getLibraryVersion(), "");
}

TEST_F(KestrelTest, XmlDescriptionNeedsRoomForItsTerminator) {
  const std::string text = "<kestrel columns=\"2048\"/>";
  m_driver.setXml(text);
  ASSERT_TRUE(m_sensor->openTransfer());
  // The text has 25 characters. A size of 25 is refused with -2, and 26 succeeds and returns 25,
  // the length without the terminator.
  std::vector<char> buffer(text.size() + 1);
  EXPECT_EQ(m_sensor->getXmlDescription(buffer.data(), static_cast<int>(text.size())), -2);
  EXPECT_EQ(m_sensor->getXmlDescription(buffer.data(), static_cast<int>(buffer.size())),
            static_cast<int>(text.size()));
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_TRUE(m_log.contains("Read xml desc from device..."));
  EXPECT_TRUE(m_log.contains("xml desc length = 25"));
}

TEST_F(KestrelTest, ParameterTextIsWrittenLineByLine) {
  // A carriage return ends a line, so a trailing one adds no empty line, while a line feed stays
  // as part of the next line. The result counts the bytes without separators: "A\r\nB" gives 1 + 2
  // = 3.
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB", {"A", "\nB"}},
      {"exposure=120", {"exposure=120"}},
      {"A\r\rB", {"A", "", "B"}},
      {"", {}},
      {"\r", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new driver for each case starts with an empty list of writes, and the sensor's lines are
    // expected here rather than in m_driver.
    FakeDriver driver;
    int sum = 0;
    for (const std::string& line : c.lines) sum += static_cast<int>(line.size());
    EXPECT_EQ(m_sensor->writeData(c.text), sum);
    // The empty text and a lone carriage return both return 0; only the list of writes tells no
    // line from one empty line.
    EXPECT_EQ(driver.actionWrites(), c.lines);
  }
  EXPECT_TRUE(m_log.contains("WriteData:"));
  EXPECT_TRUE(m_log.contains("|--set: exposure=120"));
}

TEST_F(KestrelTest, AFailedLineEndsTheWrite) {
  m_driver.set("action", "fail_write");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_sensor->writeData("A\rB\rC"), -1);
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
  // One log entry for three lines shows that B and C were not tried after A failed.
  EXPECT_EQ(m_log.count("|--set: "), 1u);
  EXPECT_EQ(m_sensor->writeData(std::vector<uint8_t>{'x'}), -1);
}

TEST_F(KestrelTest, WritesFromSeveralThreadsDoNotInterleave) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      const std::string text = "t" + std::to_string(t) + "a\rt" + std::to_string(t) + "b\r";
      for (int n = 0; n < 5; ++n) EXPECT_EQ(m_sensor->writeData(text.c_str()), 6);
    });
  }
  for (std::thread& w : writers) w.join();
  const std::vector<std::string> writes = m_driver.actionWrites();
  // Four threads times five texts times two lines make 40. This has to be fatal, because the loop
  // below reads entries in pairs.
  ASSERT_EQ(writes.size(), 40u);
  // Each text's two lines follow each other.
  for (size_t i = 0; i < writes.size(); i += 2) {
    EXPECT_EQ(writes[i].substr(0, 2), writes[i + 1].substr(0, 2));
    EXPECT_EQ(writes[i][2], 'a');
    EXPECT_EQ(writes[i + 1][2], 'b');
  }
}

TEST_F(KestrelTest, TestProfileCyclesItsOffset) {
  // Open with no frame taken: the line time is 0, so the test profile does not wait.
  ASSERT_TRUE(m_sensor->openTransfer());
  std::vector<double> offsets;
  int counter = 0, previous = 0;
  for (int call = 0; call < 31; ++call) {
    ASSERT_EQ(m_sensor->getXZI_Test(m_x.data(), m_z.data(), m_i.data(), &counter), 1280);
    offsets.push_back(m_x[0]);
    if (call > 0) {
      // The counter is compared with its predecessor and not with a fixed start, and it wraps in
      // 16 bits: 65535 is followed by 0.
      EXPECT_EQ(counter, static_cast<uint16_t>(previous + 1));
    }
    previous = counter;
  }
  // Thirty offsets from -15 to 14 in some rotation, then the first again.
  for (int call = 1; call < 31; ++call) {
    const double expected = offsets[call - 1] == 14.0 ? -15.0 : offsets[call - 1] + 1.0;
    EXPECT_EQ(offsets[call], expected) << call;
  }
  EXPECT_EQ(offsets[30], offsets[0]);
  const float step = 0.023455825f;
  EXPECT_EQ(m_x[1279], static_cast<double>((static_cast<float>(offsets[30]) + step * 1279) ));
  EXPECT_EQ(m_z[1279], static_cast<double>(85.0f + 1279 * step));
  // The product is so close to 1023 that the cut to int hangs on the last float bits, so the same
  // float product is used here.
  EXPECT_EQ(m_i[1279], static_cast<int>(1279 * 0.7998436f));
}

TEST_F(KestrelTest, RegistersAndDataFacade) {
  EXPECT_EQ(m_sensor->getFPGARegsCS0(), nullptr);
  openWithFrame();
  ASSERT_NE(m_sensor->getFPGARegsCS0(), nullptr);
  EXPECT_EQ(m_sensor->getFPGARegsCS0()[10], static_cast<uint8_t>(73));
  // getData is getXZI; its last three arguments are not used.
  m_driver.putFrame(1, linearFrame({}));
  m_driver.setWriteIndex(2);
  // The first frame had 1001 columns and the default one has 2048, so this result shows that slot
  // 1 was read.
  EXPECT_EQ(m_sensor->getData(m_x.data(), m_z.data(), m_i.data(), nullptr, -5, -6), 2048);
}

}  // namespace
