// The exported environment functions, over the process's environment, its file and
// the real message bus.

#include "environment/EnvApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "environment/PersistentEnvironment.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"

namespace {

// Gives each test a default environment, no saved file and a command channel for notices. The
// environment, the file name and the notice channel are process-wide, so a test that changes them
// relies on the next SetUp to put them back.
class EnvApi : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().getLocalRootDir()));
    cPersistentEnvironment::Instance().setEnvironmentFile(roots.files().flashConfigPath().string());
    // With the old file gone, a file found later in a test was written by that test.
    FileSystem::removeFile(roots.files().flashConfigPath());
    EnvironmentFactory().createEnvironment("smart-lumtrak", g_oEnvEntry);
    exchange = std::make_shared<Exchange>();
    commandChannel = createBoostChannel(exchange, E_THREAD_COMMAND);
    vSetSettingsNoticeChannel(commandChannel);
  }
  // The notice channel is kept outside the fixture, so it is cleared here; otherwise it would
  // still refer to this test's channel after the fixture is gone.
  void TearDown() override { vSetSettingsNoticeChannel({}); }

  // The file's value of `key` after a fresh load.
  std::string savedValue(const std::string& key) {
    cEnvironment saved;
    EnvironmentFactory().createEnvironment("smart-lumtrak", saved);
    if (!saved.loadEnvFromXml(roots.files().flashConfigPath().string(), E_ENV_LOAD_ALL)) return "<none>";
    return saved.getValueByName(key);
  }

  // Members are destroyed in reverse order, so the fixture lets go of the channel before the
  // exchange, and of both before the private directory.
  const PrivateRoots roots{"api"};
  std::shared_ptr<Exchange> exchange;
  std::shared_ptr<Channel> commandChannel;
};

// "Autonegotiation" has 15 characters, so with its zero byte it fills the 16 bytes exactly.
TEST_F(EnvApi, GetCopiesAValueThatFits) {
  char buffer[16];
  ASSERT_EQ(s8GetEnvData("ethernet_mode", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Autonegotiation");
}

TEST_F(EnvApi, GetRefusesAValueThatDoesNotFit) {
  // 15 is short by just the zero byte, and 1 has room for nothing but the zero byte. Filling the
  // buffer with 'x' first proves that the call itself emptied it.
  for (unsigned size : {15u, 4u, 1u}) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(s8GetEnvData("ethernet_mode", buffer, size), 0) << size;
    EXPECT_STREQ(buffer, "") << "never a cut value";
  }
}

// An unknown key, a null pointer or a size of 0 returns 0 without touching the buffer, unlike a
// value that is too long, which empties it.
TEST_F(EnvApi, GetOfAnUnknownKeyOrBadArgumentsLeavesTheBuffer) {
  char buffer[8] = "keep";
  CapturedLog log;
  EXPECT_EQ(s8GetEnvData("Display_Mode", buffer, sizeof buffer), 0);
  EXPECT_TRUE(log.contains("Error getting inexistent env variable (Display_Mode)"));
  EXPECT_EQ(s8GetEnvData(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(s8GetEnvData("DeviceName", buffer, 0), 0);
  EXPECT_EQ(s8GetEnvData("DeviceName", nullptr, 8), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(EnvApi, AnAcceptedSetIsSavedAndNoticedOnce) {
  std::shared_ptr<Channel> display = createBoostChannel(exchange, E_THREAD_DISPLAY);
  EXPECT_EQ(s8SetEnvData("web-passwd", "s3cret"), 1);
  EXPECT_EQ(savedValue("web-passwd"), "s3cret");

  MessagePtr notice = display->receiveMessageNonBlocking();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->m_stThreadMsg.eMsgCmd, E_CMD_RESTART_DISPLAY_SE);
  EXPECT_EQ(notice->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(notice->m_stThreadMsg.eMsgFormat, E_FORMAT_BINARY);
  EXPECT_EQ(notice->source(), E_THREAD_COMMAND);
  EXPECT_EQ(notice->getDataSize(), 0u);
  // The second receive finds nothing, so one set sent exactly one notice.
  EXPECT_FALSE(display->receiveMessageNonBlocking());

  // The same value again is still an accepted set.
  EXPECT_EQ(s8SetEnvData("web-passwd", "s3cret"), 1);
  EXPECT_TRUE(display->receiveMessageNonBlocking());
}

// The set still returns 1 when nobody receives the notice. Save errors are logged with the key in
// brackets, so the absence of "(dhcp)" shows that the save itself raised none.
TEST_F(EnvApi, WithoutADisplayTheBusDiscardsTheNotice) {
  CapturedLog log;
  EXPECT_EQ(s8SetEnvData("dhcp", "true"), 1);
  EXPECT_TRUE(log.contains("Send failed, no channel found"));
  EXPECT_FALSE(log.contains("(dhcp)"));
}

// 65536 is one above the highest TCP port. A refused set must leave no trace in three places: no
// notice on the display channel, no file, and the old value in memory.
TEST_F(EnvApi, RefusedOrUnknownSetsChangeNothing) {
  std::shared_ptr<Channel> display = createBoostChannel(exchange, E_THREAD_DISPLAY);
  EXPECT_EQ(s8SetEnvData("baudrate", "4800"), 0);
  EXPECT_EQ(s8SetEnvData("tcp_port", "65536"), 0);
  EXPECT_EQ(s8SetEnvData("Bogus", "x"), 0);
  EXPECT_EQ(s8SetEnvData(nullptr, "x"), 0);
  EXPECT_EQ(s8SetEnvData("DeviceName", nullptr), 0);
  EXPECT_FALSE(display->receiveMessageNonBlocking());
  EXPECT_FALSE(FileSystem::exists(roots.files().flashConfigPath()));
  EXPECT_EQ(g_oEnvEntry.getValueByName("baudrate"), "115200");
}

TEST_F(EnvApi, BeforeTheCommandThreadExistsASetStillWorks) {
  // An empty channel is the state before the command thread exists: the set is saved, only the
  // notice is left out.
  vSetSettingsNoticeChannel({});
  EXPECT_EQ(s8SetEnvData("DeviceName", "early"), 1);
  EXPECT_EQ(savedValue("DeviceName"), "early");
}

// With an empty file name the set still returns 1 and changes the value in memory. The failed save
// shows only in the log, so the return value does not prove that anything reached the file.
TEST_F(EnvApi, BeforeTheFileIsNamedNothingIsWritten) {
  cPersistentEnvironment::Instance().setEnvironmentFile("");
  CapturedLog log;
  EXPECT_EQ(s8SetEnvData("DeviceName", "early"), 1);
  EXPECT_TRUE(log.contains("Error saving environment configuration (DeviceName)"));
  EXPECT_FALSE(FileSystem::exists(roots.files().flashConfigPath()));
  EXPECT_EQ(g_oEnvEntry.getValueByName("DeviceName"), "early");
}

// Four threads make 25 sets each, 100 in all, with no fixed order. Which name ends up last is
// open, so the checks rest on the common "cam" prefix.
TEST_F(EnvApi, ConcurrentSetsLeaveALoadableFile) {
  vSetSettingsNoticeChannel({});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      char buffer[64];
      for (int i = 0; i < 25; ++i) {
        const std::string name = "cam" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(s8SetEnvData("DeviceName", name.c_str()), 1);
        EXPECT_EQ(s8GetEnvData("DeviceName", buffer, sizeof buffer), 1);
        // Another thread may have set its own name between the two calls, so only the prefix can
        // be compared. A mixed or cut value would still have to start with it.
        EXPECT_EQ(std::strncmp(buffer, "cam", 3), 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string saved = savedValue("DeviceName");
  EXPECT_EQ(saved.rfind("cam", 0), 0u) << saved;
  // File and memory must agree once the threads are joined, which needs each change and its save
  // to stay together: a late save of an older value would break this.
  EXPECT_EQ(saved, g_oEnvEntry.getValueByName("DeviceName"));
}

struct Mode {
  const char* name;
  short autonegotiation, speed, fullDuplex;
};

TEST_F(EnvApi, EthernetSettingsMapBothWays) {
  const Mode modes[] = {{"Autonegotiation", 1, 0, 0},
                        {"10Mbit_HalfDuplex", 0, 10, 0},
                        {"10Mbit_FullDuplex", 0, 10, 1},
                        {"100Mbit_HalfDuplex", 0, 100, 0},
                        {"100Mbit_FullDuplex", 0, 100, 1}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(s8SetEthernetSettings(m.autonegotiation, m.speed, m.fullDuplex), 1);
    EXPECT_EQ(g_oEnvEntry.getValueByName("ethernet_mode"), m.name);
    // No mode produces -1, so an output that the call left unwritten shows up in the comparison.
    short a = -1, s = -1, f = -1;
    ASSERT_EQ(s8GetEthernetSettings(&a, &s, &f), 1);
    EXPECT_EQ(a, m.autonegotiation);
    EXPECT_EQ(s, m.speed);
    EXPECT_EQ(f, m.fullDuplex);
  }
  // Autonegotiation wins over the other two.
  ASSERT_EQ(s8SetEthernetSettings(1, 100, 1), 1);
  EXPECT_EQ(g_oEnvEntry.getValueByName("ethernet_mode"), "Autonegotiation");
}

// A speed of 1000 has no mode and the old value stays. When one output pointer is null, the whole
// call is refused before the others are written, so both keep their 7.
TEST_F(EnvApi, EthernetSettingsRefuseWhatHasNoMode) {
  EXPECT_EQ(s8SetEthernetSettings(0, 1000, 1), 0);
  EXPECT_EQ(g_oEnvEntry.getValueByName("ethernet_mode"), "Autonegotiation");
  short a = 7, s = 7;
  EXPECT_EQ(s8GetEthernetSettings(&a, &s, nullptr), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(s, 7);
}

// Four bytes hold three characters and the zero byte, hence "Aut". The shorter "ab" must then end
// properly although the buffer still holds the earlier text.
TEST(Sstrncpy, AlwaysEndsWithAZeroByte) {
  char buffer[4];
  EXPECT_STREQ(sstrncpy(buffer, "Autonegotiation", sizeof buffer), "Aut");
  EXPECT_STREQ(sstrncpy(buffer, "ab", sizeof buffer), "ab");
}

}  // namespace
