/*
 * Checks the report from its data sources to its XML, and the low memory warning that uses the
 * same memory figure. Memory comes from a replaceable meminfo file, process times from a tree of
 * modules built in the test; the read methods store them in the report, and serializeToXml writes
 * the sections whose flags are set. The warning tests work on the global device state, which is
 * therefore reset around each of them. The last test changes that state from a second thread at
 * the same time.
 */
#include "environment/Report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "MessageQueue/Message.h"
#include "environment/ReportMemory.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "utils/Debug.h"

namespace {

// Also checks for every caller that the returned length is the size of the payload.
std::string xmlOf(const cReport& report) {
  MessagePtr message(new Message());
  const int length = report.serializeToXml(message);
  EXPECT_EQ(static_cast<size_t>(length), message->getDataSize());
  return message->getDataString();
}

// Points the memory reader at a temporary file while it lives and back at the real one when it
// ends. The path is global, so just one such object should exist at a time.
class MemInfo {
 public:
  // The process id in the name keeps test programs running side by side from sharing the file.
  MemInfo() : m_path(testing::TempDir() + "meminfo_" + std::to_string(::getpid())) {
    setMemInfoPath(m_path);
  }
  ~MemInfo() {
    std::remove(m_path.c_str());
    setMemInfoPath("/proc/meminfo");
  }
  // The caller supplies the third line, the one the reader evaluates. The two lines above it hold
  // other numbers, so reading the wrong line gives a wrong result.
  void available(const std::string& third) {
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the next read.
    std::ofstream(m_path) << "MemTotal:        1000000 kB\nMemFree:          1 kB\n" << third << "\n";
  }
  void remove() { std::remove(m_path.c_str()); }

 private:
  std::string m_path;
};

TEST(Report, FreshReportWithAllSections) {
  cReport report;
  report.m_bIoState = report.m_bMemConsumption = report.m_bProcessTime = true;
  EXPECT_EQ(xmlOf(report),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Vexalo_Report>\n"
            "    <DataSource ETHADDR_SRC=\"\" IPADDR_SRC=\"\" IPADDR_DST=\"0.0.0.0\" DEVICENAME=\"\"/>\n"
            "    <MonitoredData ID=\"IoState\">\n"
            "        <Data CH=\"1\" STATE=\"0\" DIR=\"nothing\"/>\n"
            "        <Data CH=\"2\" STATE=\"0\" DIR=\"nothing\"/>\n"
            "        <Data CH=\"3\" STATE=\"0\" DIR=\"nothing\"/>\n"
            "        <Data CH=\"4\" STATE=\"0\" DIR=\"nothing\"/>\n"
            "    </MonitoredData>\n"
            "    <MonitoredData ID=\"MemConsumption\">\n"
            "        <Data MEM_TYPE=\"Mem_Free\" PATH=\"\" SIZE=\"0\" UNIT=\"kB\"/>\n"
            "        <Data MEM_TYPE=\"Mem_Used\" PATH=\"\" SIZE=\"0\" UNIT=\"kB\"/>\n"
            "    </MonitoredData>\n"
            "    <MonitoredData ID=\"ProcessTime\"/>\n"
            "</Vexalo_Report>\n");
  // The total is already known in a fresh report, while the free and used sizes stay 0 until the
  // first reading.
  EXPECT_GT(report.m_u32TotalRamKb, 0u);
}

TEST(Report, OnlyTheWantedSectionsAndNoPayloadWithoutMessage) {
  cReport report;
  report.m_bMemConsumption = true;
  const std::string xml = xmlOf(report);
  EXPECT_NE(xml.find("ID=\"MemConsumption\""), std::string::npos);
  EXPECT_EQ(xml.find("IoState"), std::string::npos);
  EXPECT_EQ(xml.find("ProcessTime"), std::string::npos);
  MessagePtr none;
  // Without a message nothing can be stored, but the length is still worked out and returned.
  EXPECT_EQ(report.serializeToXml(none), static_cast<int>(xml.size()));
}

TEST(Report, ReceiverAddressInMemoryOrder) {
  cReport report;
  const uint8_t bytes[4] = {192, 168, 100, 10};
  // Copying the bytes gives the same address in memory on every machine; an integer literal would
  // depend on the byte order.
  std::memcpy(&report.m_u32IpAddrDst, bytes, 4);
  report.convertIpAddrDstToString();
  EXPECT_EQ(report.m_strIpAddrDst, "192.168.100.10");
  EXPECT_NE(xmlOf(report).find("IPADDR_DST=\"192.168.100.10\""), std::string::npos);
}

TEST(Report, AnIoLineWithAnUnknownDirectionHasNoDir) {
  cReport report;
  report.m_bIoState = true;
  // The fields are channel, state and direction. Channel 1 counts from 0 and is written as CH 2.
  report.m_vecIo[1] = {1, 1, cReportIo::kDirectionOutput};
  // 7 is none of the known directions. The line is still written, only without its DIR attribute.
  report.m_vecIo[2].m_s32Direction = 7;
  const std::string xml = xmlOf(report);
  EXPECT_NE(xml.find("<Data CH=\"2\" STATE=\"1\" DIR=\"output\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<Data CH=\"3\" STATE=\"0\"/>"), std::string::npos);
}

TEST(Report, MemoryFiguresFromMeminfoAndTheTree) {
  MemInfo meminfo;
  meminfo.available("MemAvailable:     1234 kB");
  cReport report;
  report.m_u32TotalRamKb = 10000;
  // Without a tree nothing is read, and the flag for new data stays down.
  report.readMemData(nullptr);
  EXPECT_FALSE(report.m_bNewData);

  IDataModApplication root;
  report.readMemData(&root);
  EXPECT_TRUE(report.m_bNewData);
  EXPECT_EQ(report.m_vecMem[0].m_s32Size, 1234);
  EXPECT_EQ(report.m_vecMem[0].m_strPath, "");
  // Used memory is the total minus what is available: 10000 - 1234 = 8766 kB.
  EXPECT_EQ(report.m_vecMem[1].m_s32Size, 10000 - 1234);
  EXPECT_EQ(report.m_vecMem[1].m_strPath, "Module Application");

  meminfo.remove();
  report.readMemData(&root);
  // An unreadable file counts as 0 kB available, so the whole total is reported as used.
  EXPECT_EQ(report.m_vecMem[0].m_s32Size, 0);
  EXPECT_EQ(report.m_vecMem[1].m_s32Size, 10000);
}

TEST(Report, MeminfoThirdLineParsing) {
  MemInfo meminfo;
  // The number stands between the colon and the unit. The name in front is not checked and the
  // blanks are optional, so "Whatever:5000kB" gives 5000. A missing colon, unit or number, or a
  // unit in front of the colon, gives 0.
  struct Case {
    const char* line;
    unsigned kb;
  } cases[] = {
      {"MemAvailable:     4999 kB", 4999}, {"Whatever:5000kB", 5000}, {"MemAvailable: 12", 0},
      {"MemAvailable 12 kB", 0},           {"MemAvailable: x kB", 0}, {"kB: 12", 0},
  };
  for (const Case& c : cases) {
    meminfo.available(c.line);
    EXPECT_EQ(MemAvailPhys(E_MEM_AVAILABLE), c.kb) << c.line;
  }
  // A category outside the known ones gives 0, whatever the file holds.
  EXPECT_EQ(MemAvailPhys(static_cast<memCategory>(7)), 0u);
}

TEST(Report, ProcessTimesOfTheRootsModules) {
  // Just the modules directly below the root that have a time node get a row. The text node, the
  // nested module and the module whose time node is deleted are passed over, which leaves two
  // rows.
  IDataModApplication root;
  auto* first = new IDataMod("Module One");
  auto* second = new IDataMod("Module Two");
  auto* broken = new IDataMod("Module Broken");
  root.vAppendChild(first);
  root.vAppendChild(new IDataBasicString("Not a module"));
  root.vAppendChild(second);
  root.vAppendChild(broken);
  first->vAppendChild(new IDataMod("Module Nested"));
  dynamic_cast<IDataBasicInt*>(first->poGetProcessTimeNode())->setValue(17);
  // The second module's time comes from the node its time is linked to.
  auto* source = new IDataBasicInt("Source", E_IO_TYPE_RESULT, 42);
  root.vAppendChild(source);
  second->poGetProcessTimeNode()->vSetDynamic(source);
  delete broken->poGetProcessTimeNode();

  cReport report;
  // This old row must be gone afterwards: each reading replaces the list and does not add to it.
  report.m_vecProcessTime.push_back({"stale", 1, "us"});
  report.readTimeData(&root);
  ASSERT_EQ(report.m_vecProcessTime.size(), 2u);
  EXPECT_EQ(report.m_vecProcessTime[0].m_strModulePath, "Module One");
  EXPECT_EQ(report.m_vecProcessTime[0].m_s32Time, 17);
  EXPECT_EQ(report.m_vecProcessTime[1].m_strModulePath, "Module Two");
  EXPECT_EQ(report.m_vecProcessTime[1].m_s32Time, 42);
  EXPECT_EQ(report.m_vecProcessTime[1].m_strUnit, "us");

  report.m_bProcessTime = true;
  EXPECT_NE(xmlOf(report).find("<Data MODULE_PATH=\"Module One\" PROCESS_TIME=\"17\" UNIT=\"us\"/>"),
            std::string::npos);
}

TEST(Report, ARunGivesTheReportMeasuredTimes) {
  IDataModApplication root;
  root.vAppendChild(new IDataMod("Module Work"));
  root.vRun(IData::kRunModeNormal);
  cReport report;
  report.readTimeData(&root);
  ASSERT_EQ(report.m_vecProcessTime.size(), 1u);
  // An empty module may finish in less than a microsecond, so 0 is a valid time here.
  EXPECT_GE(report.m_vecProcessTime[0].m_s32Time, 0);
}

// The device state is global. Clearing it before and after each test keeps bits from leaking in
// from other tests or out to them.
class LowRam : public testing::Test {
 protected:
  void SetUp() override { g_stDeviceState.store(0); }
  void TearDown() override { g_stDeviceState.store(0); }
  MemInfo meminfo;
  cReport report;
};

TEST_F(LowRam, WarnsEveryPeriodBelow5000AndWithdrawsOnce) {
  meminfo.available("MemAvailable:     4999 kB");
  {
    CapturedLog log;
    report.checkStatusMemory();
    report.checkStatusMemory();
    // Two bits make up 0x8002: the general warning and the one for low RAM. 4999 is just below the
    // limit, so both calls log the warning.
    EXPECT_EQ(g_stDeviceState.load(), 0x8002u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"State: Free RAM memory warning",
                                                     "State: Free RAM memory warning"}));
  }
  meminfo.available("MemAvailable:     5000 kB");
  {
    CapturedLog log;
    report.checkStatusMemory();
    report.checkStatusMemory();
    // 5000 is no longer below the limit, so both bits go. The second call finds the low RAM bit
    // already clear and logs nothing.
    EXPECT_EQ(g_stDeviceState.load(), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"State: Free RAM memory no longer an issue"});
  }
}

TEST_F(LowRam, WithoutTheLowRamBitNothingIsCleared) {
  meminfo.available("MemAvailable:     9000 kB");
  // Only the general warning bit is set, as if for some other reason. Plenty of free RAM must not
  // withdraw it.
  g_stDeviceState.store(DEVICE_STATE_WARNING);
  CapturedLog log;
  report.checkStatusMemory();
  EXPECT_EQ(g_stDeviceState.load(), DEVICE_STATE_WARNING);
  EXPECT_EQ(log.text(), "");
}

TEST_F(LowRam, AnUnreadableMeminfoCountsAsNoFreeRam) {
  meminfo.remove();
  CapturedLog log;
  report.checkStatusMemory();
  // The missing file reads as 0 kB, which is below 5000 and raises the warning.
  EXPECT_EQ(g_stDeviceState.load(), 0x8002u);
}

TEST_F(LowRam, KeepsBitsThatOtherThreadsSetMeanwhile) {
  // The loops below run the check 1000 times, so debug messages are turned off meanwhile and the
  // old setting is put back at the end.
  const int saved = g_DebugMsgOn;
  g_DebugMsgOn = 0;
  // Each round another thread sets one bit once while the check toggles the warning.
  for (int round = 0; round < 100; ++round) {
    // These bits do not overlap 0x8002. If the check loaded the state, changed it and stored it in
    // separate steps, a bit set in between would be lost.
    std::thread other([] { g_stDeviceState.fetch_or(0x02000004u); });
    for (int i = 0; i < 10; ++i) {
      // Even rounds have enough memory and odd ones too little, so the check keeps setting and
      // clearing its own bits.
      meminfo.available(i % 2 ? "MemAvailable: 100 kB" : "MemAvailable: 100000 kB");
      report.checkStatusMemory();
    }
    // Joined before the state is read, so the other thread has certainly set its bits by then.
    other.join();
    ASSERT_EQ(g_stDeviceState.load() & 0x02000004u, 0x02000004u) << round;
    // Cleared, so that the next round cannot pass on bits left by this one.
    g_stDeviceState.store(0);
  }
  g_DebugMsgOn = saved;
}

}  // namespace
