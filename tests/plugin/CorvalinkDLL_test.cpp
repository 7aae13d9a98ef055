// The facade as an outside host uses it: the host program loads the shared
// library and calls it, with the driver stand-in preloaded.
#include "plugin/CorvalinkDLL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugin/support/FakeDriver.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/HostProcess.h"

namespace {

using namespace kestrel_test;

// One profile point, parsed from a single line of the host's answer to xzi.
struct Column {
  int index;
  double x, z;
  int intensity;
};

// Each test prepares the driver's files first, then starts a host process and talks to it in text
// commands and replies. The driver is a fixture member and the host a local of the test body, so
// the driver outlives every host that uses it.
class CorvalinkDLLTest : public ::testing::Test {
protected:
  // On the stand-in's manual clock: a read that finds no frame waits without taking real time.
  std::unique_ptr<HostProcess> start() {
    // The log goes into the driver's directory, where log() reads it back from the test process.
    return std::make_unique<HostProcess>(std::vector<std::string>{
        "LD_PRELOAD=" + hostPreload(), "STELOG_FILE=" + logPath(), "FAKE_FPGA_CLOCK=manual"});
  }
  // Gives the host's clock in nanoseconds, or -1 along with a recorded failure if the reply does
  // not parse.
  long long clock(HostProcess& host) {
    const std::string reply = host.call("clock");
    long long ns = -1;
    EXPECT_EQ(std::sscanf(reply.c_str(), "clock %lld", &ns), 1) << reply;
    return ns;
  }
  std::string logPath() const { return m_driver.dir() + "/stelog.log"; }
  std::string log() const {
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The reply is a head line with the count, then one line per point. All of them have to be taken
  // here, or the next command would get a leftover point as its reply. If the head does not parse,
  // n stays -1 and the result is empty.
  std::vector<Column> xzi(HostProcess& host) {
    const std::string head = host.call("xzi");
    int n = -1;
    EXPECT_EQ(std::sscanf(head.c_str(), "xzi %d", &n), 1) << head;
    std::vector<Column> columns;
    for (int i = 0; i < n; ++i) {
      Column c{};
      const std::string line = host.next();
      EXPECT_EQ(std::sscanf(line.c_str(), "%d %lf %lf %d", &c.index, &c.x, &c.z, &c.intensity), 4) << line;
      columns.push_back(c);
    }
    return columns;
  }
  // Recomputes each point from the sample the frame builder put at that column. The arithmetic is
  // done in float and only then widened, in the same way as the values under test, because the
  // comparison is exact. The intensity drops the six low bits, so a raw 6400 becomes 100.
  void expectColumnsOf(const std::vector<Column>& columns, const LinearFrame& f) {
    for (const Column& c : columns) {
      const LinSample s = sampleAt(static_cast<uint32_t>(c.index), 0);
      ASSERT_EQ(c.x, static_cast<double>(f.s1 + static_cast<float>(s.w2) * f.s0)) << "column " << c.index;
      ASSERT_EQ(c.z, static_cast<double>(f.s3 + static_cast<float>(s.w0) * f.s2)) << "column " << c.index;
      ASSERT_EQ(c.intensity, s.w1 >> 6) << "column " << c.index;
    }
  }

  // Forty slots; the frame selection test fills every one and relies on that count for its wrap.
  FakeDriver m_driver{40, 32768};
};

TEST_F(CorvalinkDLLTest, LinearisedProfilesReachTheHost) {
  LinearFrame wide;
  wide.pictureCounter = 1;
  // More than the 2048 points a profile can hold; the host is expected to get the first 2048, with
  // indexes up to 2047.
  wide.columns = 3000;
  LinearFrame odd = wide;
  odd.pictureCounter = 2;
  odd.columns = 1001;
  m_driver.putFrame(0, linearFrame(wide));
  m_driver.putFrame(1, linearFrame(odd));
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");

  // The write index is one past the newest frame, so 1 offers slot 0 and 2 later offers slot 1.
  m_driver.setWriteIndex(1);
  const std::vector<Column> first = xzi(*host);
  ASSERT_EQ(first.size(), 2048u);
  EXPECT_EQ(first.back().index, 2047);
  expectColumnsOf(first, wide);

  m_driver.setWriteIndex(2);
  const std::vector<Column> second = xzi(*host);
  ASSERT_EQ(second.size(), 1001u);
  expectColumnsOf(second, odd);
  EXPECT_EQ(host->call("extra"), "extra pic 2 columns 1001 linearized 1 valid 1 linetime 250 temperature 41");
  EXPECT_EQ(host->call("disconnect"), "disconnect ok");
  // The last scan is gone once the connection is closed, although it could be queried just before.
  EXPECT_EQ(host->call("extra"), "extra null");
  EXPECT_EQ(host->finish(), 0);
}

TEST_F(CorvalinkDLLTest, ARawFrameGivesNoProfile) {
  m_driver.putFrame(0, rawFrame(5, 300));
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");
  m_driver.setWriteIndex(1);
  // The frame is taken but yields no points; the reason appears only in the log.
  EXPECT_EQ(host->call("xzi"), "xzi 0");
  EXPECT_EQ(host->finish(), 0);
  EXPECT_NE(log().find("software linearization is not supported!"), std::string::npos) << log();
}

TEST_F(CorvalinkDLLTest, BrokenChainsAreRejected) {
  LinearScan scan;
  scan.columns = 10;
  // The first chain has no general container. The second has one, but follows it with a 64-byte
  // container that makes the decoder refuse the frame.
  m_driver.putFrame(0, FrameBuilder().roi().scale(1, 1, 1, 1).linear(scan).crc().build());
  m_driver.putFrame(1, FrameBuilder().general(3).container(0x021A0502, Bytes(64)).roi().scale(1, 1, 1, 1)
                           .linear(scan).crc().build());
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");
  m_driver.setWriteIndex(2);
  // A single call goes through both pending frames, as the two log entries below show, and still
  // ends without a profile.
  EXPECT_EQ(host->call("xzi"), "xzi 0");
  EXPECT_EQ(host->finish(), 0);
  EXPECT_NE(log().find("[0] Frame rejected by the decoder (-22)"), std::string::npos) << log();
  EXPECT_NE(log().find("[1] Frame rejected by the decoder (-22)"), std::string::npos) << log();
  bool said = false;
  // This message is looked for in the host's remaining output, not in the log file.
  for (const std::string& line : host->otherOutput()) {
    said |= line == "pic: '0' no mandatory GENERALDATAID found; giving up!";
  }
  EXPECT_TRUE(said);
}

// The slots the host gets for each write index the driver shows.
TEST_F(CorvalinkDLLTest, FrameSelectionThroughTheHost) {
  for (uint32_t k = 0; k < 40; ++k) {
    LinearFrame f;
    f.pictureCounter = static_cast<uint16_t>(100 + k);
    f.columns = 8;
    m_driver.putFrame(k, linearFrame(f));
  }
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");
  // The steps share one host, so each starts from the slot the previous one read. After slot 34,
  // write index 5 leaves slots 35 to 39 and 0 to 4 pending, ten in all, and slot 35 comes first.
  const struct {
    uint32_t writeIndex;
    int pictures;  // 100 + slot read, or 0 for none
  } steps[] = {
      {1, 100},                             // one pending: the newest
      {4, 101}, {4, 102}, {4, 103}, {4, 0},  // three pending: in order, then none
      {35, 134}, {35, 0},                    // thirty-one pending: only the newest
      {5, 135},                              // ten pending across the wrap: the oldest unread
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "write index " << step.writeIndex << ", picture " << step.pictures);
    m_driver.setWriteIndex(step.writeIndex);
    const std::string head = host->call("xzi");
    if (!step.pictures) {
      EXPECT_EQ(head, "xzi 0");
      continue;
    }
    ASSERT_EQ(head, "xzi 8");
    // Takes the point lines off the stream so that the next call sees its own reply.
    for (int i = 0; i < 8; ++i) host->next();
    EXPECT_EQ(host->call("read PictureCounter 16"), "read 0 " + std::to_string(step.pictures));
  }
  EXPECT_EQ(host->finish(), 0);
}

TEST_F(CorvalinkDLLTest, ParameterTextBecomesSeparateWrites) {
  auto host = start();
  // The answer is the sum of the bytes written, without the carriage returns: "A" and "B" make 2.
  // In the next line only the carriage return separates, so the line feed stays in "\nB" and the
  // sum is 3.
  EXPECT_EQ(host->call("write A\\rB\\r"), "write 2");
  EXPECT_EQ(host->call("write A\\r\\nB"), "write 3");
  EXPECT_EQ(host->call("write gain=4\\x00offset=1"), "write 6");  // ends at the zero byte
  EXPECT_EQ(host->finish(), 0);
  const std::vector<std::string> expected = {"A", "B", "A", "\nB", "gain=4"};
  EXPECT_EQ(m_driver.actionWrites(), expected);
}

TEST_F(CorvalinkDLLTest, NamedValues) {
  LinearFrame f;
  f.pictureCounter = 77;
  f.columns = 4;
  m_driver.putFrame(0, linearFrame(f));
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");
  m_driver.setWriteIndex(1);
  ASSERT_EQ(host->call("xzi"), "xzi 4");
  for (int i = 0; i < 4; ++i) host->next();
  EXPECT_EQ(host->call("read Temperature 16"), "read 0 41");
  // Names are matched with their case, so this one is as unknown as a made-up name and gives -3. A
  // buffer that is too small gives -1 instead.
  EXPECT_EQ(host->call("read temperature 16"), "read -3 0");
  EXPECT_EQ(host->call("read NoSuchValue 16"), "read -3 0");
  EXPECT_EQ(host->call("read PictureCounter 2"), "read -1 ");  // "77" needs three bytes
  EXPECT_EQ(host->call("read PictureCounter 3"), "read 0 77");
  EXPECT_EQ(host->finish(), 0);
}

TEST_F(CorvalinkDLLTest, NoDriverNoConnection) {
  // Has to be set before connect, which is where the device is opened.
  m_driver.set("fpga", "absent");
  auto host = start();
  EXPECT_EQ(host->call("connect"), "connect null");
  EXPECT_EQ(host->call("status"), "status 0 0");
  EXPECT_EQ(host->call("xzi"), "xzi 0");
  EXPECT_EQ(host->call("info 100"), "info -2 ");
  EXPECT_EQ(host->finish(), 0);
}

// The host's wait for a profile that does not come, on its manual clock.
TEST_F(CorvalinkDLLTest, AProfileIsWaitedForASecond) {
  const struct {
    const char* name;
    bool connect;
  } cases[] = {{"connected, no new frame", true}, {"not connected", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so that no connection carries over from the one before.
    auto host = start();
    if (c.connect) {
      ASSERT_EQ(host->call("connect"), "connect ok");
    }
    // Read after connect, so that only the wait inside xzi is measured. The manual clock makes an
    // exact comparison possible: one second is 1000000000 ns.
    const long long before = clock(*host);
    EXPECT_EQ(host->call("xzi"), "xzi 0");
    EXPECT_EQ(clock(*host) - before, 1000000000LL);
    EXPECT_EQ(host->finish(), 0);
  }
}

TEST_F(CorvalinkDLLTest, InfoAndStatus) {
  const std::string xml = "<kestrel/>";
  m_driver.setXml(xml);
  auto host = start();
  ASSERT_EQ(host->call("connect"), "connect ok");
  EXPECT_EQ(host->call("status"), "status 0 3");
  // The text has 10 characters and needs an eleventh byte for its terminator, so 10 is refused and
  // 11 answers with the length 10.
  EXPECT_EQ(host->call("info 10"), "info -2 ");
  EXPECT_EQ(host->call("info 11"), "info 10 <kestrel/>");
  EXPECT_EQ(host->call("disconnect"), "disconnect ok");
  EXPECT_EQ(host->call("status"), "status 0 0");
  EXPECT_EQ(host->finish(), 0);
}

// The sensor interface's virtual table as the host's copy of the header lays it out.
TEST_F(CorvalinkDLLTest, SensorInterfaceThroughItsVirtualTable) {
  auto host = start();
  // No connection is made first, so these are the answers of an idle sensor: an empty version, a
  // zero status and a failed read.
  EXPECT_EQ(host->call("sensor"), "sensor type 1 version '' status 0 0 read -1 0");
  EXPECT_EQ(host->finish(), 0);
}

}  // namespace
