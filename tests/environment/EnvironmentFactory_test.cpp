/*
 * Checks which settings each platform name yields, with which values and flags, and that the
 * built-in table behind them is consistent. EnvironmentFactory fills a cEnvironment by platform
 * name, while the BaseTable tests run the base builder directly to see its complete set of rows.
 * The application platform ends up with fewer entries than the base table but keeps the full key
 * index. An unknown name throws and leaves the environment empty, even if it was filled before.
 */
#include "environment/EnvironmentFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

// Collects the keys in a set, so two environments compare by content whatever order the entries
// come in.
std::set<std::string> keysOf(const cEnvironment& env) {
  std::set<std::string> keys;
  for (const auto& entry : env.getEntries()) keys.insert(entry.first);
  return keys;
}

// These 27 keys are the complete expected set: a row that is added to or dropped from the platform
// fails the comparison until it is changed here too.
const std::set<std::string> kApplicationKeys{
    "DeviceName", "ArticleNumber", "SerialNumber", "Description", "ProductVersion",
    "IndustrialEthernet", "ethaddr", "dhcp", "ipaddr", "nic", "netmask", "gatewayip",
    "tcp_port", "tcp_ro_port", "udp_state_interval", "IndustrialEthernetUser",
    "ethernet_mode", "baudrate", "Boot_Project", "Last_Loaded_Project",
    "Boot_Project_Policy", "ftp-serverip", "ftp-username", "ftp-passwd", "web-passwd",
    "TeachPlusPlay", "fw-pubkey"};

struct Expected {
  const char* key;
  const char* value;
};

TEST(EnvironmentFactory, ApplicationPlatformUnderBothNames) {
  const Expected expected[] = {
      {"ArticleNumber", "-"}, {"Description", "smart-lumtrak"}, {"ProductVersion", "-"},
      {"SerialNumber", "-"}, {"ethaddr", "55:44:33:22:11:00"}, {"ipaddr", "192.168.100.251"},
      {"nic", "app1"}, {"gatewayip", "0.0.0.0"}, {"tcp_port", "32001"},
      {"tcp_ro_port", "32001"}, {"DeviceName", "smart-lumtrak"}, {"ftp-username", "ftpuser"},
      {"netmask", "255.255.255.0"}, {"baudrate", "115200"}, {"Boot_Project", "Start.q_p"},
      {"Last_Loaded_Project", "Start.q_p"}, {"udp_state_interval", "5"}};
  // Both names must give the same settings, but getOmbrelType() returns the name that was asked
  // for and not a common one.
  for (const std::string type : {"smart-lumtrak", "Ombrel"}) {
    SCOPED_TRACE(type);
    cEnvironment env;
    EnvironmentFactory().createEnvironment(type, env);
    EXPECT_EQ(env.getOmbrelType(), type);
    EXPECT_EQ(keysOf(env), kApplicationKeys);
    for (const Expected& e : expected) {
      EXPECT_EQ(env.getValueByName(e.key), e.value) << e.key;
      // A fresh environment must start at its defaults, so value and defaultValue are checked
      // against the same text.
      EXPECT_EQ(env.getObjectByName(e.key)->defaultValue, e.value) << e.key;
    }
    // Saving follows the base order, so the index keeps every base key.
    EXPECT_EQ(env.getKeyIndex().size(), 50u);
    EXPECT_EQ(env.getFormats().size(), 8u);
    EXPECT_EQ(env.getAccessModes().size(), 3u);
    EXPECT_FALSE(env.getObjectByName("TeachPlusPlay")->persistent);
  }
}

// Both passwords must carry the secret flag as well as the same text in value and defaultValue, so
// losing the flag in a later change does not go unnoticed.
TEST(EnvironmentFactory, PasswordsAreSecretsWithTheBuildsDefaults) {
  cEnvironment env;
  EnvironmentFactory().createEnvironment("smart-lumtrak", env);
  for (const char* key : {"ftp-passwd", "web-passwd"}) {
    const cSingleEnv* v = env.getObjectByName(key);
    EXPECT_TRUE(v->secret) << key;
    EXPECT_EQ(v->value, "qoreb") << key;
    EXPECT_EQ(v->defaultValue, "qoreb") << key;
  }
}

// This platform has its own, smaller key set: DateTime is added, while baudrate, the project
// settings and the passwords are missing. The set is compared as a whole, so an extra key fails as
// well.
TEST(EnvironmentFactory, VelmarPlatform) {
  cEnvironment env;
  EnvironmentFactory().createEnvironment("Velmar", env);
  EXPECT_EQ(keysOf(env), (std::set<std::string>{
                             "ArticleNumber", "Description", "SerialNumber", "ProductVersion",
                             "ethaddr", "ipaddr", "netmask", "nic", "gatewayip", "tcp_port",
                             "tcp_ro_port", "udp_state_interval", "ethernet_mode", "DeviceName",
                             "dhcp", "DateTime"}));
  EXPECT_EQ(env.getValueByName("Description"), "control-unit");
  EXPECT_EQ(env.getValueByName("ethaddr"), "00:01:29:00:00:00");
  EXPECT_EQ(env.getValueByName("ipaddr"), "192.168.100.252");
  EXPECT_EQ(env.getValueByName("nic"), "lan");
  EXPECT_EQ(env.getValueByName("DeviceName"), "control-unit");
}

TEST(EnvironmentFactory, NoBuilderForOtherNamesLeavesTheEnvironmentEmpty) {
  // "ombrel" differs from a valid name only in its first letter, which shows that names are
  // matched with case.
  for (const std::string type : {"Vexalo", "", "ombrel"}) {
    SCOPED_TRACE(type);
    cEnvironment env;
    // The environment is filled first, so finding it empty afterwards proves that the failing call
    // cleared it and did not merely leave it alone.
    EnvironmentFactory().createEnvironment("smart-lumtrak", env);
    try {
      EnvironmentFactory().createEnvironment(type, env);
      FAIL() << "no exception";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "No platform builder available");
    }
    EXPECT_TRUE(env.getEntries().empty());
    EXPECT_TRUE(env.getKeyIndex().empty());
    EXPECT_TRUE(env.getFormats().empty());
  }
}

// Both values of the flag must give the same type, so a local run uses the same platform settings
// as a normal one.
TEST(EnvironmentFactory, ApplicationTypeIgnoresLocalhost) {
  EXPECT_EQ(EnvironmentFactory::getApplicationType(false), "smart-lumtrak");
  EXPECT_EQ(EnvironmentFactory::getApplicationType(true), "smart-lumtrak");
}

TEST(BaseTable, RowsInOrderWithTheirSpecialCases) {
  cEnvironment env;
  VexaloEnvironmentBuider().build(env);
  // Entries and index have the same size here, so no key is listed twice in one and lost in the
  // other. A new base row changes both numbers.
  ASSERT_EQ(env.getEntries().size(), 50u);
  ASSERT_EQ(env.getKeyIndex().size(), 50u);
  EXPECT_EQ(env.getKeyIndex().front(), "DeviceName");
  // Counting starts at 0, so this is the 27th row. First, middle and last row together catch a row
  // inserted or moved in between.
  EXPECT_EQ(env.getKeyIndex()[26], "tcp_port");
  EXPECT_EQ(env.getKeyIndex().back(), "fw-pubkey");

  EXPECT_EQ(env.getValueByName("Last_Loaded_Project"), "Start.q_p");
  EXPECT_EQ(env.getObjectByName("Last_Loaded_Project")->defaultValue, "Start.q_p");
  // Here value and default differ on purpose of the check: a builder that simply copied one into
  // the other would fail.
  const cSingleEnv* resetFlag = env.getObjectByName("ResetFlag");
  EXPECT_EQ(resetFlag->value, "0");
  EXPECT_EQ(resetFlag->defaultValue, "1");
  // The default baud rate is not the first alternative, so the value must not be derived from the
  // front of the list.
  EXPECT_EQ(env.getObjectByName("baudrate")->alternatives.front(), "9600");
  EXPECT_EQ(env.getValueByName("baudrate"), "115200");

  // A fallback row is its predecessor under another key, hidden.
  for (auto [fallback, original] : {std::pair{"f_ipaddr", "ipaddr"}, {"f_netmask", "netmask"},
                                    {"f_gatewayip", "gatewayip"}, {"f_tcp_port", "tcp_port"}}) {
    // Compares the copied fields one by one. Key, friendly name and visibility are the fields that
    // must not be taken over unchanged from the original row.
    const cSingleEnv* f = env.getObjectByName(fallback);
    const cSingleEnv* o = env.getObjectByName(original);
    EXPECT_EQ(f->name, fallback);
    EXPECT_NE(f->friendlyName, o->friendlyName);
    EXPECT_FALSE(f->visible);
    EXPECT_EQ(f->value, o->value);
    EXPECT_EQ(f->format, o->format);
    EXPECT_EQ(f->type, o->type);
    EXPECT_EQ(f->excludedValues, o->excludedValues);
    EXPECT_EQ(f->resetByNetReset, o->resetByNetReset);
    EXPECT_EQ(f->restartRequired, o->restartRequired);
  }
  EXPECT_EQ(env.getObjectByName("f_ipaddr")->friendlyName, "Fallback IP-Address");
}

// Runs each default through its own row's validation, so a new row whose default its own format or
// limits refuse is reported with its key. Secrets with an empty default are left out.
TEST(BaseTable, EveryBuiltInDefaultPassesItsOwnValidation) {
  cEnvironment env;
  VexaloEnvironmentBuider().build(env);
  for (const auto& [key, v] : env.getEntries()) {
    if (v.secret && v.defaultValue.empty()) continue;  // not set
    EXPECT_TRUE(v.isValid(v.defaultValue)) << key;
  }
}

}  // namespace
