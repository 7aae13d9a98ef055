/*
 * Supplies the device's variables as constant tables. The base table gives each variable its
 * format, default, limits and flags; a platform table names the keys to keep and the defaults to
 * replace. Each accessor builds its table in a local static on the first call and returns a
 * reference, so the table is built once, even with several threads, and callers share it. Keys are
 * plain text and tie the tables together, so renaming one means changing it in every table that
 * uses it.
 */
#include "environment/VariableTable.h"

// The default secrets are settings of the build (cmake -DOMBREL_DEFAULT_...),
// not of the code; these are the values used when the build sets none.
#ifndef OMBREL_DEFAULT_FTP_PASSWD
#define OMBREL_DEFAULT_FTP_PASSWD "lumvek"
#endif
#ifndef OMBREL_APP_DEFAULT_FTP_PASSWD
// Used only by ombrelPlatformTable; the base table takes OMBREL_DEFAULT_FTP_PASSWD.
#define OMBREL_APP_DEFAULT_FTP_PASSWD "qoreb"
#endif
#ifndef OMBREL_DEFAULT_WEB_PASSWD
// Goes into both the base table and the ombrel defaults, so one build setting reaches both.
#define OMBREL_DEFAULT_WEB_PASSWD "qoreb"
#endif
#ifndef OMBREL_DEFAULT_DISPLAY_PASSWORD
// The row is an INTEGER from 0 to 9999, so a build setting must be a decimal number in that range
// to pass the row's own limits.
#define OMBREL_DEFAULT_DISPLAY_PASSWORD "5846"
#endif

namespace {

using Choices = std::vector<std::string>;

// Rows store the addresses of these lists, so they must outlive the table and therefore stand at
// namespace scope. Description is an ENUM, and the platform defaults "control-unit" and
// "smart-lumtrak" have to be in this list to be valid values.
const Choices kDescriptions{"Vexalo",      "Vexalo Vision", "Vexalo Decode", "Vexalo OCR",
                            "application", "control-unit",  "smart-lumtrak"};
const Choices kIndustrialEthernet{"None", "Profinet"};
// Matching is exact, so "PROFINET" here and "Profinet" in the list above are not interchangeable.
const Choices kIndustrialEthernetUser{"None", "PROFINET", "EtherNet/IP"};
const Choices kEthernetModes{"Autonegotiation", "10Mbit_HalfDuplex", "10Mbit_FullDuplex",
                             "100Mbit_HalfDuplex", "100Mbit_FullDuplex"};
// Rates are compared as text: "9600" passes, "09600" does not.
const Choices kBaudrates{"9600", "19200", "38400", "57600", "115200"};
const Choices kBootPolicies{"Start Project", "Last Loaded Project"};
// Values are kept as text and not as an index. Reordering a list is therefore harmless to stored
// values, while rewording an entry makes the old text fail isValidEnum.
const Choices kDisplayModes{"Text", "Network", "Indication", "Numeric", "Match Code", "E/A"};
const Choices kDisplayIntensities{"Screensaver", "Power Saver", "Minimum", "Normal", "Maximum"};
// The escapes are the UTF-8 bytes of c-cedilla and n-tilde. The first literal is split because a
// hex escape takes in every hex digit that follows, and the a of "ais" would join it; the o after
// \xB1 is no hex digit.
const Choices kDisplayLanguages{"English", "Deutsch", "Fran\xC3\xA7" "ais", "Espa\xC3\xB1ol",
                                "Italiano"};
// Ports of the device's own services.
const std::vector<int32_t> kReservedPorts{32002, 32003, 32004, 32005, 80, 21};

// Short names keep a table row on one line; the unnamed namespace keeps them from leaving this
// file.
constexpr ENV_FORMAT INTEGER = E_ENV_FORMAT_INTEGER;
constexpr ENV_FORMAT BOOL = E_ENV_FORMAT_BOOL;
constexpr ENV_FORMAT FLOAT = E_ENV_FORMAT_FLOAT;
constexpr ENV_FORMAT STRING = E_ENV_FORMAT_STRING;
constexpr ENV_FORMAT IP = E_ENV_FORMAT_IP;
constexpr ENV_FORMAT MAC = E_ENV_FORMAT_MAC;
constexpr ENV_FORMAT ENUM = E_ENV_FORMAT_ENUM;
constexpr ENV_TYPE IDENT = E_ENV_TYPE_IDENT;
constexpr ENV_TYPE CONFIG = E_ENV_TYPE_CONFIG;

// Letters are combined with |, so N | R | S | P is 1 + 16 + 32 + 64 = 113. A row with 0, such as
// TeachPlusPlay, has none of these properties and is not written to flash.xml.
constexpr unsigned N = kNetReset, F = kFactoryReset, V = kVisible, O = kNotify, R = kRestart,
                   S = kSoftReboot, P = kPersistent, X = kSecret;
// A COPY row must directly follow its source, as f_ipaddr follows ipaddr. A row inserted between
// the two would be copied instead.
constexpr RowKind COPY = RowKind::CopyOfPrevious;
// Here the default column holds a key, not a value: Last_Loaded_Project names Boot_Project and
// starts as "Start.q_p" while that is the value there.
constexpr RowKind FROM = RowKind::DefaultFromKey;

}  // namespace

// Row order matters, both for saving and for the COPY rows. Limits are inclusive texts:
// Boot_FocusValue accepts -1, its own default, up to 600. For tcp_port the excluded list applies
// on top of the limits, so 80 is refused although it lies within 0 to 65535. ResetFlag has a
// separate initial value: it starts as "0", while its default, which a factory reset restores, is
// "1".
const std::vector<VariableRow>& baseVariableTable() {
  // clang-format off
  static const std::vector<VariableRow> table{
    // key, friendly name, format, type, default, min, max, choices, excluded, flags
    {"DeviceName", "Name", STRING, CONFIG, "vexalo", nullptr, nullptr, nullptr, nullptr, F | V | O | P},
    {"ArticleNumber", "Article Number", STRING, IDENT, "T47 series", nullptr, nullptr, nullptr, nullptr, V | P},
    {"SerialNumber", "Serial Number", STRING, IDENT, "000000000", nullptr, nullptr, nullptr, nullptr, V | P},
    {"Description", "Description", ENUM, IDENT, "Vexalo", nullptr, nullptr, &kDescriptions, nullptr, V | P},
    {"DeviceGroup", "Device Group", INTEGER, IDENT, "16", nullptr, nullptr, nullptr, nullptr, P},
    {"DeviceType", "Device Type", INTEGER, IDENT, "3", nullptr, nullptr, nullptr, nullptr, P},
    {"ProductionDate", "Date Of Production", STRING, IDENT, "01.01.2013", nullptr, nullptr, nullptr, nullptr, P},
    {"IsFixFocus", "Fixed Focus Device", BOOL, IDENT, "0", nullptr, nullptr, nullptr, nullptr, P},
    {"ProductVersion", "Product Version", STRING, IDENT, "unknown", nullptr, nullptr, nullptr, nullptr, V | P},
    {"DateTime", "Date and Time", STRING, CONFIG, "unknown", nullptr, nullptr, nullptr, nullptr, V | R | P},
    {"IndustrialEthernet", "Type Of Industrial Ethernet", ENUM, IDENT, "None", nullptr, nullptr, &kIndustrialEthernet, nullptr, P},
    {"BGR", nullptr, STRING, IDENT, "00000", nullptr, nullptr, nullptr, nullptr, P},
    {"Oled_Type", nullptr, INTEGER, IDENT, "3", "0", "10", nullptr, nullptr, P},
    {"WbRed", nullptr, FLOAT, IDENT, "1.3765", "0.0", "100.0", nullptr, nullptr, P},
    {"WbBlue", nullptr, FLOAT, IDENT, "1.3875", "0.0", "100.0", nullptr, nullptr, P},
    {"WbRedExtIl", nullptr, FLOAT, IDENT, "0.8000", "0.0", "100.0", nullptr, nullptr, P},
    {"WbBlueExtIl", nullptr, FLOAT, IDENT, "1.1000", "0.0", "100.0", nullptr, nullptr, P},
    {"ethaddr", "MAC-Address", MAC, IDENT, "00:00:00:00:00:00", nullptr, nullptr, nullptr, nullptr, V | P},
    {"dhcp", "DHCP", BOOL, CONFIG, "0", nullptr, nullptr, nullptr, nullptr, N | R | S | P},
    {"ipaddr", "IP-Address", IP, CONFIG, "192.168.100.1", nullptr, nullptr, nullptr, nullptr, N | R | S | P},
    {"f_ipaddr", "Fallback IP-Address", IP, CONFIG, "", nullptr, nullptr, nullptr, nullptr, 0, COPY},
    {"nic", "Bound LAN", STRING, CONFIG, "", nullptr, nullptr, nullptr, nullptr, N | R | S | P},
    {"netmask", "Subnet Mask", IP, CONFIG, "255.255.255.0", nullptr, nullptr, nullptr, nullptr, N | R | S | P},
    {"f_netmask", "Fallback Subnet Mask", IP, CONFIG, "", nullptr, nullptr, nullptr, nullptr, 0, COPY},
    {"gatewayip", "Std. Gateway", IP, CONFIG, "0.0.0.0", nullptr, nullptr, nullptr, nullptr, N | R | S | P},
    {"f_gatewayip", "Fallback Std. Gateway", IP, CONFIG, "", nullptr, nullptr, nullptr, nullptr, 0, COPY},
    {"tcp_port", "TCP/IP Port", INTEGER, IDENT, "32001", "0", "65535", nullptr, &kReservedPorts, N | V | R | P},
    {"f_tcp_port", "Fallback TCP/IP Port", INTEGER, IDENT, "", nullptr, nullptr, nullptr, nullptr, 0, COPY},
    {"tcp_ro_port", "TCP/IP Read-only Port", INTEGER, IDENT, "32001", "0", "65535", nullptr, nullptr, N | R | P},
    {"udp_state_interval", "UDP State Interval", INTEGER, CONFIG, "5", "0", "60", nullptr, nullptr, N | V | P},
    {"IndustrialEthernetUser", "Type Of Industrial Ethernet", ENUM, CONFIG, "None", nullptr, nullptr, &kIndustrialEthernetUser, nullptr, R | S | P},
    {"ethernet_mode", "Ethernet Mode", ENUM, CONFIG, "Autonegotiation", nullptr, nullptr, &kEthernetModes, nullptr, N | R | S | P},
    {"baudrate", "RS232 Baudrate", ENUM, CONFIG, "115200", nullptr, nullptr, &kBaudrates, nullptr, F | R | P},
    {"Boot_Project", "Start Project", STRING, CONFIG, "Start.q_p", nullptr, nullptr, nullptr, nullptr, F | V | P},
    {"Last_Loaded_Project", "Last Loaded Project", STRING, CONFIG, "Boot_Project", nullptr, nullptr, nullptr, nullptr, F | R | P, FROM},
    {"Boot_Project_Policy", "Startup Policy", ENUM, CONFIG, "Start Project", nullptr, nullptr, &kBootPolicies, nullptr, F | V | O | P},
    {"Boot_FocusValue", "Start Focus Value", INTEGER, CONFIG, "-1", "-1", "600", nullptr, nullptr, F | V | R | P},
    {"ftp-serverip", "FTP Remote IP-Address", IP, CONFIG, "192.168.100.100", nullptr, nullptr, nullptr, nullptr, N | V | P},
    {"ftp-username", "FTP Remote Username", STRING, CONFIG, "ftpuser", nullptr, nullptr, nullptr, nullptr, N | V | P},
    {"ftp-passwd", "FTP Remote Password", STRING, CONFIG, OMBREL_DEFAULT_FTP_PASSWD, nullptr, nullptr, nullptr, nullptr, N | V | P | X},
    {"web-passwd", "Web Interface Password", STRING, CONFIG, OMBREL_DEFAULT_WEB_PASSWD, nullptr, nullptr, nullptr, nullptr, N | V | R | P | X},
    {"Display_Rotation", "Display Rotation", BOOL, CONFIG, "0", nullptr, nullptr, nullptr, nullptr, F | V | O | P},
    {"Display_Password", "Display Password", INTEGER, CONFIG, OMBREL_DEFAULT_DISPLAY_PASSWORD, "0", "9999", nullptr, nullptr, F | V | O | P | X},
    {"Display_Locked", "Display Locked", BOOL, CONFIG, "0", nullptr, nullptr, nullptr, nullptr, F | V | O | P},
    {"Display_Mode", "Display Mode", ENUM, CONFIG, "Text", nullptr, nullptr, &kDisplayModes, nullptr, F | V | O | P},
    {"Display_Intensity", "Display Intensity", ENUM, CONFIG, "Screensaver", nullptr, nullptr, &kDisplayIntensities, nullptr, F | V | O | P},
    {"Display_Language", "Display Language", ENUM, CONFIG, "English", nullptr, nullptr, &kDisplayLanguages, nullptr, F | V | O | P},
    {"ResetFlag", nullptr, BOOL, CONFIG, "1", nullptr, nullptr, nullptr, nullptr, F | P, RowKind::Plain, "0"},
    {"TeachPlusPlay", nullptr, BOOL, IDENT, "0", nullptr, nullptr, nullptr, nullptr, 0},
    // Hex of the Ed25519 key that firmware archives must be signed with; empty:
    // no update is accepted.
    {"fw-pubkey", "Firmware Public Key", STRING, IDENT, "", nullptr, nullptr, nullptr, nullptr, P},
  };
  // clang-format on
  return table;
}

// The first list is `kept`, the second `defaults`. A kept key without an entry in the second
// retains its base default, as netmask does with 255.255.255.0. Each key given a default here is
// also kept, and a new one should be added to both lists.
const PlatformTable& ombrelPlatformTable() {
  static const PlatformTable table{
      {"DeviceName", "ArticleNumber", "SerialNumber", "Description", "ProductVersion",
       "IndustrialEthernet", "ethaddr", "dhcp", "ipaddr", "nic", "netmask", "gatewayip",
       "tcp_port", "tcp_ro_port", "udp_state_interval", "IndustrialEthernetUser",
       "ethernet_mode", "baudrate", "Boot_Project", "Last_Loaded_Project",
       "Boot_Project_Policy", "ftp-serverip", "ftp-username", "ftp-passwd", "web-passwd",
       "TeachPlusPlay", "fw-pubkey"},
      {{"ArticleNumber", "-"},
       {"Description", "smart-lumtrak"},
       {"ProductVersion", "-"},
       {"SerialNumber", "-"},
       {"ethaddr", "55:44:33:22:11:00"},
       {"ipaddr", "192.168.100.251"},
       {"nic", "app1"},
       {"gatewayip", "0.0.0.0"},
       {"tcp_port", "32001"},
       {"tcp_ro_port", "32001"},
       {"DeviceName", "smart-lumtrak"},
       {"ftp-username", "ftpuser"},
       {"ftp-passwd", OMBREL_APP_DEFAULT_FTP_PASSWD},
       {"web-passwd", OMBREL_DEFAULT_WEB_PASSWD}},
  };
  return table;
}

// Built like the ombrel table but with a different selection: DateTime is kept, the ftp and web
// entries are not. tcp_ro_port has no default of its own and stays at the base value 32001.
const PlatformTable& velmarPlatformTable() {
  static const PlatformTable table{
      {"ArticleNumber", "Description", "SerialNumber", "ProductVersion", "ethaddr", "ipaddr",
       "netmask", "nic", "gatewayip", "tcp_port", "tcp_ro_port", "udp_state_interval",
       "ethernet_mode", "DeviceName", "dhcp", "DateTime"},
      {{"ArticleNumber", "-"},
       {"Description", "control-unit"},
       {"ProductVersion", "-"},
       {"SerialNumber", "-"},
       {"ethaddr", "00:01:29:00:00:00"},
       {"ipaddr", "192.168.100.252"},
       {"nic", "lan"},
       {"gatewayip", "0.0.0.0"},
       {"tcp_port", "32001"},
       {"DeviceName", "control-unit"}},
  };
  return table;
}

// The position is the enum value: names[3] is E_ENV_FORMAT_FLOAT. A new format needs its name at
// the matching place, and an index above 7 must be ruled out by the caller.
const std::vector<std::string>& formatNames() {
  static const std::vector<std::string> names{
      "E_ENV_FORMAT_UNKNOWN", "E_ENV_FORMAT_INTEGER", "E_ENV_FORMAT_BOOL",
      "E_ENV_FORMAT_FLOAT",   "E_ENV_FORMAT_STRING",  "E_ENV_FORMAT_IP",
      "E_ENV_FORMAT_MAC",     "E_ENV_FORMAT_ENUM"};
  return names;
}

// Indexed by value as well, so valid indexes are 0 to 2.
const std::vector<std::string>& typeNames() {
  static const std::vector<std::string> names{"E_ENV_TYPE_UNKNOWN", "E_ENV_TYPE_IDENT",
                                              "E_ENV_TYPE_CONFIG"};
  return names;
}
