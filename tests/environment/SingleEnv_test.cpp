/*
 * Checks the rules by which a single environment variable accepts or refuses a text, one table of
 * cases per format. Each case takes a copy of a variable from the base table, tries the text and
 * compares the verdict and the value held afterwards. Further tests build variables by hand for
 * formats and settings the table does not show, and cover construction defaults, masking for logs
 * and the length limit.
 */
#include "environment/SingleEnv.h"

#include <gtest/gtest.h>

#include "environment/EnvironmentBuilder.h"

namespace {

// The variables of the base table, whose rows cover every format.
cSingleEnv variable(const std::string& key) {
  // The variable is returned as a copy, so a test can change it without touching the table. A key
  // that is not in the table makes at() throw.
  cEnvironment environment;
  VexaloEnvironmentBuider().build(environment);
  return environment.getEntries().at(key);
}

struct Case {
  const char* key;
  const char* text;
  bool accepted;
  const char* stored;  // null: the text itself
};

// Lets googletest print a failing case as its key and text.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.key << " \"" << c.text << "\"";
}

class Validation : public testing::TestWithParam<Case> {};

// One body serves all the tables below. isValid and setValue have to agree on every text.
TEST_P(Validation, AcceptsOrKeepsTheOldValue) {
  const Case& c = GetParam();
  cSingleEnv v = variable(c.key);
  const std::string before = v.value;
  EXPECT_EQ(v.isValid(c.text), c.accepted);
  EXPECT_EQ(v.setValue(c.text), c.accepted);
  // A refused text leaves the old value in place. An accepted one is stored as written unless the
  // row names another form: "007" stays "007", but "true" for dhcp becomes "1".
  EXPECT_EQ(v.value, c.accepted ? (c.stored ? c.stored : c.text) : before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Integer, Validation, testing::Values(
    Case{"DeviceGroup", "5", true, nullptr},
    Case{"DeviceGroup", "+5", true, nullptr},
    Case{"DeviceGroup", "-1", true, nullptr},
    Case{"DeviceGroup", "007", true, nullptr},  // not normalised
    Case{"DeviceGroup", "99999999999999999999", true, nullptr},  // no limits: saturates
    Case{"DeviceGroup", "", false, nullptr},
    Case{"DeviceGroup", "+", false, nullptr},
    Case{"DeviceGroup", "-", false, nullptr},
    Case{"DeviceGroup", "+-5", false, nullptr},
    Case{"DeviceGroup", " 5", false, nullptr},
    Case{"DeviceGroup", "5 ", false, nullptr},
    Case{"DeviceGroup", "5.0", false, nullptr},
    Case{"DeviceGroup", "0x10", false, nullptr},
    Case{"tcp_port", "32001", true, nullptr},
    Case{"tcp_port", "0", true, nullptr},
    Case{"tcp_port", "65535", true, nullptr},
    Case{"tcp_port", "65536", false, nullptr},
    Case{"tcp_port", "-1", false, nullptr},
    Case{"tcp_port", "97541", false, nullptr},  // would be 32005 in 16 bits
    Case{"tcp_port", "4294999298", false, nullptr},  // would be 32002 in 32 bits
    Case{"tcp_port", "32002", false, nullptr},
    Case{"tcp_port", "32003", false, nullptr},
    Case{"tcp_port", "32004", false, nullptr},
    Case{"tcp_port", "32005", false, nullptr},
    Case{"tcp_port", "80", false, nullptr},
    Case{"tcp_port", "21", false, nullptr},
    Case{"f_tcp_port", "32002", false, nullptr},
    Case{"tcp_ro_port", "32002", true, nullptr},  // no excluded ports
    Case{"udp_state_interval", "60", true, nullptr},
    Case{"udp_state_interval", "61", false, nullptr},
    Case{"Boot_FocusValue", "-1", true, nullptr},
    Case{"Boot_FocusValue", "-2", false, nullptr}));

// The words true and false are accepted in lower case only and turned into 1 and 0, so the stored
// value has a single form.
INSTANTIATE_TEST_SUITE_P(Bool, Validation, testing::Values(
    Case{"dhcp", "0", true, nullptr},
    Case{"dhcp", "1", true, nullptr},
    Case{"dhcp", "true", true, "1"},
    Case{"dhcp", "false", true, "0"},
    Case{"dhcp", "TRUE", false, nullptr},
    Case{"dhcp", "yes", false, nullptr},
    Case{"dhcp", "", false, nullptr}));

// The whole text has to be used up by the number: "1,5" and "1.5 " leave characters over and are
// refused. 1e39 is well formed but exceeds the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Float, Validation, testing::Values(
    Case{"WbRed", "1.3765", true, nullptr},
    Case{"WbRed", "-0.5", true, nullptr},
    Case{"WbRed", "1e3", true, nullptr},
    Case{"WbRed", " 2", true, nullptr},  // stored with its blank
    Case{"WbRed", "", false, nullptr},
    Case{"WbRed", "abc", false, nullptr},
    Case{"WbRed", "1,5", false, nullptr},
    Case{"WbRed", "1.5 ", false, nullptr},
    Case{"WbRed", "1e39", false, nullptr}));

// Free text is taken as it is: the empty string is a valid value, and blanks at the ends are kept.
INSTANTIATE_TEST_SUITE_P(String, Validation, testing::Values(
    Case{"DeviceName", "cam7", true, nullptr},
    Case{"DeviceName", "", true, nullptr},
    Case{"DeviceName", " with blanks ", true, nullptr}));

// Four decimal parts up to 255 and nothing after them. IPv6 and the empty text are refused.
INSTANTIATE_TEST_SUITE_P(Ip, Validation, testing::Values(
    Case{"ipaddr", "10.0.0.2", true, nullptr},
    Case{"ipaddr", "0.0.0.0", true, nullptr},
    Case{"ipaddr", "300.1.1.1", false, nullptr},
    Case{"ipaddr", "10.0.0", false, nullptr},
    Case{"ipaddr", "10.0.0.2 ", false, nullptr},
    Case{"ipaddr", "::1", false, nullptr},
    Case{"ipaddr", "", false, nullptr}));

// Twelve hex digits, either without separators or with a colon after each pair. Several refused
// rows have the right number of digits, or the right total length, but a colon in the wrong place,
// so counting alone is not enough.
INSTANTIATE_TEST_SUITE_P(Mac, Validation, testing::Values(
    Case{"ethaddr", "aa:bb:cc:dd:ee:ff", true, nullptr},
    Case{"ethaddr", "AA:BB:CC:DD:EE:FF", true, nullptr},
    Case{"ethaddr", "AABBCCDDEEFF", true, nullptr},  // not normalised
    Case{"ethaddr", "aa-bb-cc-dd-ee-ff", false, nullptr},
    Case{"ethaddr", "AABBCCDDEEFF:", false, nullptr},
    Case{"ethaddr", ":aa:bb:cc:dd:ee:f", false, nullptr},
    Case{"ethaddr", "a:abb:cc:dd:ee:ff", false, nullptr},
    Case{"ethaddr", "aa::bb:cc:dd:eeff", false, nullptr},
    Case{"ethaddr", "AABBCCDDEEF", false, nullptr},
    Case{"ethaddr", "AABBCCDDEEFF0", false, nullptr},
    Case{"ethaddr", "gg:bb:cc:dd:ee:ff", false, nullptr},
    Case{"ethaddr", "-", false, nullptr},
    Case{"ethaddr", "", false, nullptr}));

// The text must equal one of the choices exactly. The literal with the two bytes of the UTF-8
// letter is split because a hex escape would otherwise take in the following "a" as another digit.
INSTANTIATE_TEST_SUITE_P(Enum, Validation, testing::Values(
    Case{"baudrate", "115200", true, nullptr},
    Case{"baudrate", "9600", true, nullptr},
    Case{"baudrate", "4800", false, nullptr},
    Case{"baudrate", "", false, nullptr},
    Case{"ethernet_mode", "autonegotiation", false, nullptr},  // case-sensitive
    Case{"Display_Language", "Fran\xC3\xA7" "ais", true, nullptr}));
// clang-format on

TEST(SingleEnv, StringRefusesItsAlternatives) {
  cSingleEnv v("s");
  v.format = E_ENV_FORMAT_STRING;
  // For the string format the alternatives are texts to refuse, the opposite of their role in an
  // enum, where they are the choices.
  v.alternatives = {"forbidden"};
  EXPECT_FALSE(v.setValue("forbidden"));
  EXPECT_TRUE(v.setValue("other"));
}

TEST(SingleEnv, EnumWithoutChoicesAndUnknownFormatsAcceptNothing) {
  cSingleEnv v("e");
  v.format = E_ENV_FORMAT_ENUM;
  // With no choices there is nothing to match, so even the empty text is refused.
  EXPECT_FALSE(v.setValue(""));
  v.format = E_ENV_FORMAT_UNKNOWN;
  EXPECT_FALSE(v.setValue("x"));
  // A number outside the named formats must fall through to a refusal as well.
  v.format = static_cast<ENV_FORMAT>(8);
  EXPECT_FALSE(v.setValue("x"));
}

TEST(SingleEnv, SetValueLeavesTheDefaultAlone) {
  cSingleEnv v = variable("DeviceName");
  ASSERT_TRUE(v.setValue("cam7"));
  // Value and default are separate, so the default remains available after a change.
  EXPECT_EQ(v.defaultValue, "vexalo");
}

TEST(SingleEnv, ConstructionDefaults) {
  cSingleEnv v;
  EXPECT_EQ(v.name, "NewEnv");
  EXPECT_EQ(v.friendlyName, "NewEnv");
  EXPECT_TRUE(v.persistent);
  // A new variable is saved but hidden, not secret and needs no restart; whoever builds one has to
  // switch these on.
  EXPECT_FALSE(v.visible || v.secret || v.restartRequired);
}

TEST(SingleEnv, SecretsAreMaskedForLogs) {
  // The text is passed in and not taken from the variable, so a value can be masked before it is
  // stored or when it is refused.
  EXPECT_EQ(variable("web-passwd").loggable("hunter2"), kMaskedSecret);
  EXPECT_EQ(variable("ftp-passwd").loggable("hunter2"), kMaskedSecret);
  EXPECT_EQ(variable("Display_Password").loggable("1234"), kMaskedSecret);
  EXPECT_EQ(variable("DeviceName").loggable("cam7"), "cam7");
}

// Every value is written back on each save: no format takes an endless text.
TEST(SingleEnv, ValuesLongerThanTheBoundAreRefused) {
  struct Row {
    const char* key;
    // Both texts are exactly kMaxValueBytes long. The port is filled up with leading zeros, which
    // leave its number at 32001, so its range check still passes and the limit alone is tested.
    std::string longest;
  } rows[] = {{"DeviceName", std::string(kMaxValueBytes, 'a')},
              {"tcp_port", std::string(kMaxValueBytes - 5, '0') + "32001"}};
  for (const Row& row : rows) {
    cSingleEnv v = variable(row.key);
    EXPECT_TRUE(v.setValue(row.longest)) << row.key;
    // One character more is already too long.
    EXPECT_FALSE(v.setValue(row.longest + "0")) << row.key;
    EXPECT_FALSE(v.setValue(std::string(20 * 1024 * 1024, '1'))) << row.key;
    // The value is still the longest accepted text after both refusals.
    EXPECT_EQ(v.value, row.longest) << row.key;
    // What goes into a log is cut short as well, so a 20 MB input does not fill it.
    EXPECT_LT(v.loggable(std::string(20 * 1024 * 1024, '1')).size(), 100u);
  }
}

// Unlike setValue for a bool variable, which refuses "yes", this conversion has no way to refuse:
// whatever is not "true" or "1" becomes "0".
TEST(GetBoolean, MapsEverythingElseToZero) {
  EXPECT_EQ(getBoolean("true"), "1");
  EXPECT_EQ(getBoolean("1"), "1");
  EXPECT_EQ(getBoolean("false"), "0");
  EXPECT_EQ(getBoolean("yes"), "0");
}

}  // namespace
