#pragma once
// Every line of the plug-in goes to the system logger under the category "gigE".

#include "platform/stelog/SystemLogger.h"

namespace Device {

enum LogLevel : int {
  LOG_ERROR = 1,
  LOG_WARNING = 2,
  LOG_DUMP = 4,
  LOG_TRACE = 5,
};

}  // namespace Device

#define KESTREL_LOG(level, ...) \
  ns_log::SystemLogger::getInstance().writeLogFormat((level), "gigE", __VA_ARGS__)
