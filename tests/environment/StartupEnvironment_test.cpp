// The configuration steps of the program's start, in private /var/opt and /media.

#include "environment/StartupEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "environment/EnvLockGuard.h"
#include "environment/InitEnvironment.h"
#include "platform/device/Manager.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/environment/PrivateFolders.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

class StartupEnvironment : public testing::Test {
 protected:
  // Both folders go before each test, since a start leaves files behind and the tests assert on
  // what is absent: a /media/card left by one test would count as a card in the next.
  void SetUp() override {
    fs::remove_all("/var/opt/ombrel");
    fs::remove_all("/media/card");
  }

  // The log of a start with `words` after the program name.
  std::string start(std::vector<std::string> words) {
    // The program name goes in before any pointer is taken, because an insertion may move the
    // strings and leave earlier pointers dangling.
    words.insert(words.begin(), "/usr/bin/core");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    CapturedLog log;
    prepareStartup(static_cast<int>(words.size()), argv.data(), arguments);
    // The roots depend on arguments.deviceFolder, so they can be built only after prepareStartup()
    // has seen the words: "-d sum" leads to /var/opt/ombrel/sum.
    const FileSystem files(EnvRoots::below("/", arguments.deviceFolder));
    prepareFolders(files);
    s32InitEnvironment(arguments, files, &manager);
    printStartupSummary(arguments);
    return log.text();
  }

  OmbrelArguments arguments;
  Device::Manager manager{Env::real()};
};

TEST_F(StartupEnvironment, WithoutACardTheDeviceWarnsAndGoesOn) {
  // The state starts non-zero, so the exact comparison below also covers bits that were set before
  // the start.
  g_stDeviceState = 0x80;
  const std::string log = start({"-d", "nocard"});
  EXPECT_NE(log.find("sd card not mounted, some functionalities won't work properly\n"
                     "State: SD card warning (could not create missing dirs)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(g_stDeviceState.load(), DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD);
  EXPECT_TRUE(fs::exists("/var/opt/ombrel/nocard/flash.xml"));
  EXPECT_TRUE(fs::is_directory("/var/opt/ombrel/nocard/config"));
  // The start makes folders on a card that is there, but does not make the card's own folder.
  EXPECT_FALSE(fs::exists("/media/card"));
}

TEST_F(StartupEnvironment, WithACardTheFoldersAreMadeAndTmpEmptied) {
  // This also creates /media/card itself, which is all it takes here for the card to count as
  // present.
  fs::create_directories("/media/card/tmp/old");
  std::ofstream("/media/card/tmp/old/file") << "stale";
  const std::string log = start({"-d", "card"});
  EXPECT_EQ(log.find("SD card warning"), std::string::npos);
  for (const char* folder : {"projects", "input", "output", "teach-plus", "tmp", "fonts", "firmware"}) {
    EXPECT_TRUE(fs::is_directory(fs::path("/media/card") / folder)) << folder;
  }
  EXPECT_TRUE(fs::is_empty("/media/card/tmp"));
  EXPECT_TRUE(fs::is_directory("/var/opt/ombrel/card/config"));
  // The state is global and SetUp() leaves it alone, so the warning of an earlier test in the same
  // process has to be gone after this start.
  EXPECT_EQ(g_stDeviceState.load(), 0u);
}

TEST_F(StartupEnvironment, TheSummaryFollowsTheEnvironment) {
  const std::string log = start({"-d", "sum", "-di", "a", "b", "c", "-ip", "10.0.0.2"});
  EXPECT_EQ(arguments.productVersion, "2.6.0");
  const std::string summary =
      "*****************************************************\n"
      "device folder:\t\tsum\n"
      "device name  :\t\tsmart-lumtrak\n"
      "deviceIdentifier :\ta\n"
      "deviceIdentifier :\tb\n"
      "deviceIdentifier :\tc\n"
      "deviceIP :\t\t10.0.0.2\n"
      "deviceNetmask :\t\t\n"
      "articleNumber :\t\t-\n"
      "*****************************************************\n"
      "*     Brevant  smart-lumtrak - sum\n"
      "*****************************************************\n\n"
      "Updating Registry Entry For Brevant\n";
  EXPECT_NE(log.find(summary), std::string::npos) << log;
  // find() returns npos, the largest value, for a missing text, so the comparison also fails when
  // the network block is not logged at all.
  EXPECT_LT(log.find("Network Information:"), log.find(summary));
  EnvLockGuard guard(g_oEnvEntry);
  EXPECT_EQ(g_oEnvEntry.getValueByName("ProductVersion"), "2.6.0");
}

TEST_F(StartupEnvironment, HelpEndsTheProcessBeforeAnyFolderIsMade) {
  // EXPECT_EXIT runs the start in a child process, so its exit does not end the tests, while
  // folders it made would still be seen by the check below.
  EXPECT_EXIT(start({"-h"}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(start({"-foo"}), testing::ExitedWithCode(1), "");
  EXPECT_FALSE(fs::exists("/var/opt/ombrel"));
}

}  // namespace
