/*
 * Holds the command table as a compile-time array, checks its layout during the build and finds
 * rows by value or by text. The value lookup is a binary search that relies on the checked order;
 * the text lookup uses a hash map.
 */
#include "platform/tavo/CommandInfo.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tavo {
namespace {

// Each table entry expands to one row; its two side arguments are dropped.
constexpr CommandInfo kCommands[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) {static_cast<EnumMsgCmd>(value), #name, text, flags},
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
};
constexpr size_t kCount = sizeof kCommands / sizeof kCommands[0];

// Each group starts at its base and runs without gaps, groups in value order.
constexpr bool isWellFormed() {
  if ((kCommands[0].cmd & 0x0FFF) != 0)
    return false;
  for (size_t i = 1; i < kCount; ++i) {
    const int32_t prev = kCommands[i - 1].cmd;
    const int32_t cur = kCommands[i].cmd;
    // Bits 12 to 15 select the group: 0x1015 may be followed by 0x1016 or by a later base such as
    // 0x2000, but not by 0x1017.
    const bool sameGroup = (prev & 0xF000) == (cur & 0xF000);
    if (sameGroup ? cur != prev + 1 : (cur < prev || (cur & 0x0FFF) != 0))
      return false;
  }
  return true;
}
static_assert(isWellFormed(), "command table: groups must run from their base without gaps");

}  // namespace

const CommandInfo* commandTable() {
  return kCommands;
}

size_t commandCount() {
  return kCount;
}

const CommandInfo* findCommand(EnumMsgCmd cmd) {
  const CommandInfo* end = kCommands + kCount;
  const CommandInfo* it = std::lower_bound(
      kCommands, end, cmd, [](const CommandInfo& row, EnumMsgCmd value) { return row.cmd < value; });
  return it != end && it->cmd == cmd ? it : nullptr;
}

const CommandInfo* findCommand(std::string_view text) {
  // Built once, on first use; read-only afterwards.
  static const std::unordered_map<std::string_view, const CommandInfo*> byText = [] {
    // The keys are views of text that outlives the map. If two rows shared a text, emplace would
    // keep the first.
    std::unordered_map<std::string_view, const CommandInfo*> map;
    for (const CommandInfo& row : kCommands)
      map.emplace(row.text, &row);
    return map;
  }();
  auto it = byText.find(text);
  return it == byText.end() ? nullptr : it->second;
}

}  // namespace tavo
