#pragma once
// The variables of the device environment as data: the base table of every
// variable, and per platform the variables it keeps and its own defaults.

#include <string>
#include <utility>
#include <vector>

#include "environment/SingleEnv.h"

// Flags of a row.
enum VariableFlag : unsigned {
  kNetReset = 1u << 0,      // N: the network reset restores the default
  kFactoryReset = 1u << 1,  // F: the factory reset restores the default
  kVisible = 1u << 2,       // V
  kNotify = 1u << 3,        // O: a change notifies the command handler
  kRestart = 1u << 4,       // R: takes effect after a restart
  kSoftReboot = 1u << 5,    // S: a process restart suffices
  kPersistent = 1u << 6,    // P: written to flash.xml
  kSecret = 1u << 7,        // a password
};

enum class RowKind {
  Plain,
  CopyOfPrevious,  // the row before with its own key and friendly name, not visible
  DefaultFromKey,  // value and default are the current value of `defaultValue`'s key
};

struct VariableRow {
  const char* key;
  const char* friendlyName;  // null: the key
  ENV_FORMAT format;
  ENV_TYPE type;
  std::string defaultValue;
  const char* minValue;  // null: no limit
  const char* maxValue;
  const std::vector<std::string>* alternatives;  // null: none
  const std::vector<int32_t>* excludedValues;    // null: none
  unsigned flags;
  RowKind kind = RowKind::Plain;
  const char* initialValue = nullptr;  // null: the default
};

// The base table, in save order.
const std::vector<VariableRow>& baseVariableTable();

struct PlatformTable {
  std::vector<std::string> kept;
  // New value and default, applied in this order.
  std::vector<std::pair<std::string, std::string>> defaults;
};

const PlatformTable& ombrelPlatformTable();
const PlatformTable& velmarPlatformTable();

// The names of ENV_FORMAT and ENV_TYPE by value.
const std::vector<std::string>& formatNames();
const std::vector<std::string>& typeNames();
