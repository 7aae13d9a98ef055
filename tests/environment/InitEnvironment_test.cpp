// The start-up configuration against real files in private /var/opt, with a network
// that has no interfaces (so discovery changes nothing).

#include "environment/InitEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

#include "TCP/UdpAddresses.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "environment/PersistentEnvironment.h"
#include "platform/device/Manager.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/environment/PrivateFolders.h"
#include "tests/utils/TextFiles.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

// Files next to flash.xml whose name begins with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
  // Callers use the number of matches to count the copies a start has set aside.
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    // Searching backwards from position 0 can match only at the very beginning, which makes this a
    // prefix test. With the prefix "flash.xml." the plain flash.xml does not match, because the
    // last dot is missing from its name.
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  }
  return found;
}

// Every test gets an empty vendor folder and the same three arguments, changes what it needs and
// then calls start(). A test that calls start() twice plays a restart over the files the first
// call left. The result is checked in three places: the captured log, the global environment
// through value(), and the file through saved().
class InitEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    // The private /var/opt lasts as long as the process, so without this removal a test would load
    // the flash.xml of the test before it.
    fs::remove_all("/var/opt/ombrel");
    arguments.deviceFolder = "unit";
    arguments.platformType = "smart-lumtrak";
    arguments.productVersion = "2.6.0";
  }

  // Returns the result of the start and, if asked, the text logged during this one call. Each call
  // captures afresh, so messages of an earlier start cannot satisfy a later search.
  int start(std::string* logText = nullptr) {
    CapturedLog log;
    const int result =
        s32InitEnvironment(arguments, FileSystem(EnvRoots::below("/", arguments.deviceFolder)), &manager);
    if (logText) *logText = log.text();
    return result;
  }

  // flash.xml as the next start would load it.
  std::string saved(const std::string& key) {
    // A separate environment is filled here, not g_oEnvEntry, so the answer comes from the file
    // and not from what the running start holds in memory. The factory creates the variables
    // first, and the file's values are then loaded over them.
    cEnvironment env;
    EnvironmentFactory().createEnvironment("smart-lumtrak", env);
    // The marker text makes an unreadable file show up as a plain mismatch in the caller's
    // comparison.
    if (!env.loadEnvFromXml(flash.string(), E_ENV_LOAD_ALL)) return "<not loadable>";
    return env.getValueByName(key);
  }

  std::string value(const std::string& key) {
    EnvLockGuard guard(g_oEnvEntry);
    return g_oEnvEntry.getValueByName(key);
  }

  // Members are initialised in the order of their declaration, so folder has to stay above flash,
  // which is built from it.
  const fs::path folder = "/var/opt/ombrel/unit";
  const fs::path flash = folder / "flash.xml";
  OmbrelArguments arguments;
  Device::Manager manager{Env::real()};
};

// The config commands' save goes into the config folder of the device folder
// the start named, beside its flash.xml.
TEST_F(InitEnvironment, TheConfigurationIsSavedInTheDeviceFoldersConfigFolder) {
  ASSERT_EQ(start(), 0);
  EnvLockGuard guard(g_oEnvEntry);
  EXPECT_TRUE(cPersistentEnvironment::Instance().saveConfiguration());
  EXPECT_TRUE(fs::is_regular_file(folder / "config" / "Configuration.xml"));
  // A config folder directly below the vendor folder would mean that the device folder had been
  // lost from the path.
  EXPECT_FALSE(fs::exists("/var/opt/ombrel/config"));
}

TEST_F(InitEnvironment, AFreshStartWritesTheDefaults) {
  std::string log;
  EXPECT_EQ(start(&log), 0);
  // The positions are kept, not just tested, because the order of the messages matters: load
  // failure, defaults in memory, defaults in the file, then the network block.
  const size_t notLoaded = log.find("Warning: Environment was NOT LOADED from: " + flash.string());
  const size_t memory = log.find("Info: A default Environment was created in MEMORY.");
  const size_t file = log.find("Info: A default Environment was created in FILE: " + flash.string());
  const size_t network = log.find("\nNetwork Information:\n********************\n");
  ASSERT_NE(notLoaded, std::string::npos) << log;
  EXPECT_LT(notLoaded, memory);
  EXPECT_LT(memory, file);
  // A missing network block would give npos, the largest size_t, and the comparison below would
  // still pass. Hence the separate check first.
  ASSERT_NE(network, std::string::npos) << log;
  EXPECT_LT(file, network);
  EXPECT_NE(log.find("ip address        : 192.168.100.251\n"), std::string::npos);
  EXPECT_NE(log.find("mac address       : 55:44:33:22:11:00\n\n"), std::string::npos);

  EXPECT_EQ(saved("ProductVersion"), "2.6.0");
  EXPECT_EQ(saved("DeviceName"), "smart-lumtrak");
  EXPECT_TRUE(fs::is_directory(folder / "config"));
  EXPECT_TRUE(fs::is_directory("/var/opt/ombrel/control-unit"));
  EXPECT_EQ(manager.deviceRegistryPath(), fs::path("/var/opt/ombrel/control-unit"));
  // No mask is applied here: the folder must have exactly the mode 0700.
  EXPECT_EQ(fs::status(folder).permissions(), fs::owner_all);
  // There was no earlier file, so there is nothing to set aside. The dot in the prefix keeps
  // flash.xml itself out of the search.
  EXPECT_TRUE(filesStartingWith(folder, "flash.xml.").empty());
}

TEST_F(InitEnvironment, TheNextStartLoadsTheFile) {
  ASSERT_EQ(start(), 0);
  std::string text = readText(flash);
  const std::string from = "<Value>smart-lumtrak</Value>";
  // Changes the saved device name as an edit from outside would. If the default were no longer
  // written in this form, find would give npos and replace would throw, ending the test here.
  text.replace(text.find(from), from.size(), "<Value>cam7</Value>");
  writeText(flash, text);

  std::string log;
  EXPECT_EQ(start(&log), 0);
  EXPECT_NE(log.find("Info: Environment WAS LOADED from: " + flash.string()), std::string::npos);
  EXPECT_EQ(log.find("NOT LOADED"), std::string::npos);
  EXPECT_EQ(value("DeviceName"), "cam7");
  // The loaded value must be in the file as well as in memory: the second start may not write the
  // default back over it.
  EXPECT_EQ(saved("DeviceName"), "cam7");
}

TEST_F(InitEnvironment, AFileThatDoesNotLoadIsKeptBeforeTheDefaultsAreWritten) {
  writeText(flash, "<Environment><Variable>");  // cut short
  std::string log;
  EXPECT_EQ(start(&log), 0);
  const std::vector<fs::path> kept = filesStartingWith(folder, "flash.xml.not-loaded-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readText(kept.front()), "<Environment><Variable>");
  EXPECT_NE(log.find("Info: A default Environment was created in FILE:"), std::string::npos);
  EXPECT_EQ(saved("DeviceName"), "smart-lumtrak");

  // A second bad file does not replace the first one kept.
  writeText(flash, "junk");
  // After this start two copies must exist, so the name of a copy has to differ even when two
  // starts follow each other closely.
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(filesStartingWith(folder, "flash.xml.not-loaded-").size(), 2u);
}

TEST_F(InitEnvironment, ThePartOfAFileThatLoadsIsKept) {
  ASSERT_EQ(start(), 0);
  std::string text = readText(flash);
  const std::string end = "</Environment>";
  // Three variables for three outcomes: a name the environment does not know, a known one with a
  // good value, and a known one whose value is not among its choices. Only the second is taken
  // over; baudrate stays at 115200 and the other two are named in the log.
  const std::string extra =
      "<Variable Type=\"E_ENV_TYPE_CONFIG\"><Name>FromANewerVersion</Name><Value>x</Value>"
      "</Variable><Variable Type=\"E_ENV_TYPE_IDENT\"><Name>SerialNumber</Name>"
      "<Value>SN-9</Value></Variable><Variable Type=\"E_ENV_TYPE_CONFIG\"><Name>baudrate</Name>"
      "<Value>4800</Value></Variable>";
  // Searching from the end finds the root's closing tag, so the additions become its last
  // children.
  text.insert(text.rfind(end), extra);
  writeText(flash, text);

  std::string log;
  EXPECT_EQ(start(&log), 0);
  EXPECT_NE(log.find("Info: Environment WAS LOADED from:"), std::string::npos);
  EXPECT_NE(log.find("(FromANewerVersion) of the environment file"), std::string::npos);
  EXPECT_NE(log.find("(baudrate) of the environment file"), std::string::npos);
  EXPECT_EQ(value("SerialNumber"), "SN-9");
  EXPECT_EQ(value("baudrate"), "115200");
  EXPECT_EQ(saved("SerialNumber"), "SN-9");
  const std::vector<fs::path> kept = filesStartingWith(folder, "flash.xml.partly-loaded-");
  ASSERT_EQ(kept.size(), 1u);
  // The copy must match the file as it was before the start, including the two entries that were
  // not taken over.
  EXPECT_EQ(readText(kept.front()), text);
  // The copy holds the passwords, as flash.xml itself.
  EXPECT_EQ(fs::status(kept.front()).permissions() & fs::all_all, fs::owner_read | fs::owner_write);
  EXPECT_EQ(fs::status(flash).permissions() & fs::all_all, fs::owner_read | fs::owner_write);
}

TEST_F(InitEnvironment, DeviceNameDefaultsToTheFolderName) {
  ASSERT_EQ(start(), 0);
  EnvLockGuard guard(g_oEnvEntry);
  // Two sources meet in one variable: the default is the device folder "unit", while the current
  // value is the platform type.
  EXPECT_EQ(g_oEnvEntry.getObjectByName("DeviceName")->defaultValue, "unit");
  EXPECT_EQ(g_oEnvEntry.getValueByName("DeviceName"), "smart-lumtrak");
}

// One row of command line texts with the values expected in the saved file. An empty text stands
// for an argument that was not given and leads to the default without a warning of its own.
struct Override {
  const char* ip;
  const char* netmask;
  const char* expectedIp;
  const char* expectedNetmask;
  const char* warning;  // or null
};

class CommandLineOverride : public InitEnvironment, public testing::WithParamInterface<Override> {};

TEST_P(CommandLineOverride, OnlyAcceptedTextsAreUsed) {
  const Override& o = GetParam();
  arguments.ip = o.ip;
  arguments.netmask = o.netmask;
  std::string log;
  ASSERT_EQ(start(&log), 0);
  if (o.warning) {
    EXPECT_NE(log.find(o.warning), std::string::npos) << log;
  }
  EXPECT_EQ(saved("ipaddr"), o.expectedIp);
  EXPECT_EQ(saved("netmask"), o.expectedNetmask);
  // The UDP endpoint binds the environment's address, never a refused text.
  EXPECT_EQ(UdpAddresses::oGetStatusSourceIP(), o.expectedIp);
  // The refused address appears in its own warning, so the search begins at the "Will use" message
  // and covers the log from there on. If that message is absent, the search starts at npos and
  // finds nothing.
  EXPECT_EQ(log.find("300.1.1.1)", log.find("Info: Will use")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    IpAndNetmask, CommandLineOverride,
    testing::Values(
        Override{"10.0.0.2", "255.0.0.0", "10.0.0.2", "255.0.0.0", nullptr},
        Override{"300.1.1.1", "", "192.168.100.251", "255.255.255.0",
                 "Warning: Parameter IP is not valid: (300.1.1.1)"},
        Override{"", "255.255.300.0", "192.168.100.251", "255.255.255.0",
                 "Warning: Parameter Netmask is not valid: (255.255.300.0)"}));

TEST_F(InitEnvironment, WithoutADeviceFolderTheVendorFolderIsUsed) {
  arguments.deviceFolder = "";
  std::string log;
  // The start reports -1 and yet carries on far enough to write flash.xml, here directly into the
  // vendor folder.
  EXPECT_EQ(start(&log), -1);
  EXPECT_NE(log.find("Warning: Without valid \"-d\" argument, Ombrel will not function properly!"),
            std::string::npos);
  EXPECT_TRUE(fs::exists("/var/opt/ombrel/flash.xml"));
}

TEST_F(InitEnvironment, TeachPlusPlaySwitch) {
  arguments.teachplusplay = true;
  ASSERT_EQ(start(), 0);
  // The one switch has to reach both the environment variable and the device manager.
  EXPECT_EQ(value("TeachPlusPlay"), "1");
  EXPECT_TRUE(manager.teachPlusPlayMode());
  EXPECT_FALSE(bIsLocalHost());
}

}  // namespace
