#pragma once
// One typed variable of the device environment: its value, default, limits,
// display data, format, access type and flags, and the validation of new values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ENV_FORMAT : int32_t {
  E_ENV_FORMAT_UNKNOWN = 0,
  E_ENV_FORMAT_INTEGER = 1,
  E_ENV_FORMAT_BOOL = 2,
  E_ENV_FORMAT_FLOAT = 3,
  E_ENV_FORMAT_STRING = 4,
  E_ENV_FORMAT_IP = 5,
  E_ENV_FORMAT_MAC = 6,
  E_ENV_FORMAT_ENUM = 7,
};

enum ENV_TYPE : int32_t {
  E_ENV_TYPE_UNKNOWN = 0,
  E_ENV_TYPE_IDENT = 1,
  E_ENV_TYPE_CONFIG = 2,
};

// Plain data: other units read and set the fields directly. Not thread-safe; the
// environment's lock (EnvLockGuard) covers every access.
class cSingleEnv {
 public:
  cSingleEnv() : cSingleEnv("NewEnv") {}
  explicit cSingleEnv(const std::string& name);

  const std::string& getValue() const { return value; }
  // Validates `text` by `format` and assigns it (BOOL stored as "0"/"1"). True
  // when assigned, also when unchanged; false leaves the value as it was.
  bool setValue(const std::string& text);

  bool isValidInteger(const std::string& text) const;
  bool isValidBool(const std::string& text) const;
  bool isValidFloat(const std::string& text) const;
  bool isValidString(const std::string& text) const;
  bool isValidIp(const std::string& text) const;
  bool isValidMac(const std::string& text) const;
  bool isValidEnum(const std::string& text) const;
  bool isValid(const std::string& text) const;

  // `text` as it may appear in a log line or a reply: masked for a secret, cut
  // when it is too long to be a value.
  std::string loggable(const std::string& text) const;

  std::string value;
  std::string name;
  std::string defaultValue;
  std::string minValue;  // INTEGER: enforced when not empty
  std::string maxValue;  // INTEGER: enforced when not empty
  std::string friendlyName;
  ENV_FORMAT format = E_ENV_FORMAT_UNKNOWN;
  ENV_TYPE type = E_ENV_TYPE_UNKNOWN;
  std::vector<std::string> alternatives;  // ENUM: accepted; STRING: refused
  bool resetByNetReset = false;
  bool resetByFactoryReset = false;
  bool visible = false;
  bool notifyOnChange = false;
  bool restartRequired = false;
  bool softReboot = false;
  bool persistent = true;
  std::vector<int32_t> excludedValues;
  // A password: never logged, masked in replies and snapshots.
  bool secret = false;
};

// No value of any format is longer: the longest real one (a description, a
// project name) is far shorter, and every value is written back on each save.
constexpr std::size_t kMaxValueBytes = 4096;

// "1" for "1" or "true", "0" for anything else.
std::string getBoolean(const std::string& text);

// What a log line or reply shows instead of a secret.
extern const char* const kMaskedSecret;
