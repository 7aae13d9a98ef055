#include "TCP/RequestBounds.h"

#include <algorithm>
#include <iterator>

#include "platform/tavo/TavoHeader.h"

namespace RequestBounds {

namespace {

// The commands that upload a project archive, a data-tree part or binary node
// data, or a teach-plus record file in their payload.
const EnumMsgCmd kProjectOrFileCommands[] = {
    E_CMD_PROJECT_SET,          E_CMD_PROJECT_SET_BINARY,     E_CMD_PROJECT_INSERT,
    E_CMD_PROJECT_APPEND,       E_CMD_PROJECT_APPENDCHILD,    E_CMD_TEACH_PLUS_SEND_FILE,
    E_CMD_TEACH_PLUS_INSERT_FILE,
};

constexpr uint64_t kMiB = 1u << 20;

}  // namespace

bool bCarriesProjectOrFile(EnumMsgCmd command) {
  return std::find(std::begin(kProjectOrFileCommands), std::end(kProjectOrFileCommands), command) !=
         std::end(kProjectOrFileCommands);
}

uint64_t u64BoundFor(EnumMsgCmd command, bool writeAccess) {
  if (!bCarriesProjectOrFile(command)) return kSmall;
  if (!writeAccess && TavoHeader::requiresWriteAccess(command)) return kSmall;
  return kLarge;
}

std::chrono::seconds extraFor(uint64_t bytes) {
  return std::chrono::seconds(static_cast<int64_t>((bytes + kMiB - 1) / kMiB));
}

bool Budget::bTake(uint64_t bytes) {
  if (bytes > m_u64Capacity - m_u64Taken) return false;
  m_u64Taken += bytes;
  return true;
}

void Budget::vGive(uint64_t bytes) { m_u64Taken -= std::min(bytes, m_u64Taken); }

}  // namespace RequestBounds
