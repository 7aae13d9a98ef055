#pragma once
// Settings of a TCP socket device.

#include <cstdint>

struct jIODeviceSettingsTCP {
  uint16_t u16Port = 0;  // 0 = not yet set
};
