#pragma once
// The protocol's command table (a copy of the program's, made by the build) as data:
// text and access flags of every command, looked up by value or by text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/tavo/TavoCodes.h"

namespace tavo {

enum CommandFlag : uint32_t {
  INTERNAL = 0,
  ON_TCP = 1u << 0,
  ON_UDP = 1u << 1,
  ON_UART = 1u << 2,
  READ_ONLY = 1u << 3,
  BUSY = 1u << 4,
};

struct CommandInfo {
  EnumMsgCmd cmd;
  const char* enumName;  // "E_CMD_TRIGGER"
  const char* text;      // "Device_Trigger"
  uint32_t flags;        // CommandFlag bits

  bool has(CommandFlag flag) const { return (flags & flag) != 0; }
};

// Every row of the table, in value order.
const CommandInfo* commandTable();
size_t commandCount();

// nullptr when the value or text is not in the table.
const CommandInfo* findCommand(EnumMsgCmd cmd);
const CommandInfo* findCommand(std::string_view text);

}  // namespace tavo
