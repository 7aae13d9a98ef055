// The factory and network resets, on the process's environment and its file.

#include <gtest/gtest.h>

#include <set>

#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "environment/PersistentEnvironment.h"
#include "runtime/ProcessClose.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"

namespace {

// A valid value other than the current one.
std::string otherValue(const cSingleEnv& v) {
  // The format picks the value so that setValue() accepts it: a bool "1" becomes "0", an integer
  // "5" becomes "14". The IP, MAC and text results are fixed, so they only serve while no default
  // equals them.
  switch (v.format) {
    case E_ENV_FORMAT_BOOL: return v.value == "1" ? "0" : "1";
    case E_ENV_FORMAT_IP: return "10.9.9.9";
    case E_ENV_FORMAT_MAC: return "02:00:00:00:00:01";
    // Takes the first choice, or the last when the first is already set. The list needs at least
    // two different choices, or the current value comes back.
    case E_ENV_FORMAT_ENUM:
      return v.alternatives.front() == v.value ? v.alternatives.back() : v.alternatives.front();
    case E_ENV_FORMAT_INTEGER: return std::to_string(std::stol(v.value) + 9);
    default: return "changed";
  }
}

// One reset and what it must leave behind. `restored` is compared as a whole set, so a variable
// restored by mistake fails the test just as a forgotten one does.
struct ResetCase {
  const char* name;
  void (cEnvironment::*reset)(bool);
  std::set<std::string> restored;
  const char* reason;
  const char* logLine;
};

std::ostream& operator<<(std::ostream& out, const ResetCase& c) { return out << c.name; }

class Reset : public testing::TestWithParam<ResetCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().getLocalRootDir()));
    // The resets save to this file, so its path has to be set before one of them runs.
    cPersistentEnvironment::Instance().setEnvironmentFile(roots.files().flashConfigPath().string());
    EnvironmentFactory().createEnvironment("smart-lumtrak", g_oEnvEntry);
    // Moves each variable off its default. Afterwards "value equals default" can only mean that
    // the reset put it back.
    for (auto& [key, v] : g_oEnvEntry.getEntries()) {
      ASSERT_TRUE(v.setValue(otherValue(v))) << key;
      ASSERT_NE(v.value, v.defaultValue) << key;
    }
    // Both globals outlive a test, so a request left by an earlier one would be counted here.
    g_u32SecondsToClose = 0;
    g_oExitLogs.take();
  }
  void TearDown() override {
    g_u32SecondsToClose = 0;
    g_oExitLogs.take();
  }

  std::set<std::string> atDefault(const cEnvironment& env) {
    std::set<std::string> keys;
    for (const auto& [key, v] : env.getEntries()) {
      if (v.value == v.defaultValue) keys.insert(key);
    }
    return keys;
  }
  const PrivateRoots roots{"reset"};
};

TEST_P(Reset, RestoresItsConfigVariablesAndSavesThem) {
  const ResetCase& c = GetParam();
  {
    EnvLockGuard guard(g_oEnvEntry);
    (g_oEnvEntry.*c.reset)(false);
    EXPECT_EQ(atDefault(g_oEnvEntry), c.restored);
  }
  EXPECT_EQ(g_u32SecondsToClose, 0u);
  EXPECT_TRUE(g_oExitLogs.take().empty());

  // The second environment starts at its defaults and then takes the file's values. A changed
  // variable that the file lacked would therefore show up as restored, which is why TeachPlusPlay
  // is taken out before the comparison.
  cEnvironment saved;
  EnvironmentFactory().createEnvironment("smart-lumtrak", saved);
  ASSERT_TRUE(saved.loadEnvFromXml(roots.files().flashConfigPath().string(), E_ENV_LOAD_ALL));
  std::set<std::string> savedAtDefault = atDefault(saved);
  savedAtDefault.erase("TeachPlusPlay");  // not in the file
  EXPECT_EQ(savedAtDefault, c.restored);
}

TEST_P(Reset, WithRebootAsksTheProcessToEnd) {
  const ResetCase& c = GetParam();
  // Capturing has to start before the reset, which writes the expected line.
  CapturedLog log;
  {
    EnvLockGuard guard(g_oEnvEntry);
    (g_oEnvEntry.*c.reset)(true);
  }
  EXPECT_TRUE(log.contains(c.logLine));
  EXPECT_EQ(g_u32SecondsToClose, 1u);
  EXPECT_FALSE(bDoReboot);
  EXPECT_EQ(g_oExitLogs.take(), std::list<std::string>{c.reason});
}

INSTANTIATE_TEST_SUITE_P(
    ApplicationPlatform, Reset,
    testing::Values(
        ResetCase{"Factory",
                  &cEnvironment::doFactoryReset,
                  {"DeviceName", "baudrate", "Boot_Project", "Last_Loaded_Project",
                   "Boot_Project_Policy"},
                  "Info: Did a factory reset",
                  "doFactoryReset"},
        ResetCase{"Network",
                  &cEnvironment::doNetReset,
                  {"dhcp", "ipaddr", "nic", "netmask", "gatewayip", "udp_state_interval",
                   "ethernet_mode", "ftp-serverip", "ftp-username", "ftp-passwd", "web-passwd"},
                  "Info: Did a network reset",
                  "doNetReset"}),
    [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

TEST(ResetDefaults, NetworkResetRestoresTheApplicationAddress) {
  const PrivateRoots roots("reset");
  ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().getLocalRootDir()));
  cPersistentEnvironment::Instance().setEnvironmentFile(roots.files().flashConfigPath().string());
  EnvironmentFactory().createEnvironment("smart-lumtrak", g_oEnvEntry);
  EnvLockGuard guard(g_oEnvEntry);
  // Checks the restored values against literals, where the cases above only compare a value with
  // the entry's own default.
  g_oEnvEntry.setValue("ipaddr", "10.0.0.2");
  g_oEnvEntry.setValue("nic", "eth9");
  g_oEnvEntry.doNetReset(false);
  EXPECT_EQ(g_oEnvEntry.getValueByName("ipaddr"), "192.168.100.251");
  EXPECT_EQ(g_oEnvEntry.getValueByName("nic"), "app1");
}

}  // namespace
