#pragma once
// How large a TCP request may be and how long it may take, by command, and what
// one port may hold of unfinished requests at a time. Peers need no login, so
// every byte a request makes the device hold is bounded before it arrives.

#include <chrono>
#include <cstdint>

#include "MessageQueue/Enums.h"

namespace RequestBounds {

// Header plus payload of an ordinary command.
constexpr uint64_t kSmall = 1u << 20;
// Header plus payload of a command that carries a project or a file.
constexpr uint64_t kLarge = 64u << 20;
// Announced sizes of the unfinished requests of all connections of one port.
constexpr uint64_t kPortBudget = 2 * kLarge;

// Silence a request may keep before "Header Timeout" stays that of the framing
// (more than 5 whole seconds); besides, a request must be complete within this
// time from its first byte, plus one second per MiB it announces (a minimum
// rate of 1 MiB/s for uploads).
constexpr std::chrono::seconds kCompleteWithin{15};
// A reply must be taken by the client within this time from its first write,
// plus one second per MiB it holds.
constexpr std::chrono::seconds kWriteWithin{5};

// True for the commands whose payload is a project archive or a file.
bool bCarriesProjectOrFile(EnumMsgCmd command);
// The bound of a request for `command`; a command the port may not run (one that
// needs write access on the read-only port) gets the small bound.
uint64_t u64BoundFor(EnumMsgCmd command, bool writeAccess);
// One second per started MiB of `bytes`: the time a transfer of that size gets
// beyond its base time.
std::chrono::seconds extraFor(uint64_t bytes);

// The announced bytes taken by the unfinished requests of one port. One thread.
class Budget {
 public:
  explicit Budget(uint64_t capacity = kPortBudget) : m_u64Capacity(capacity) {}
  // False, and nothing taken, when `bytes` do not fit.
  bool bTake(uint64_t bytes);
  void vGive(uint64_t bytes);
  uint64_t u64Taken() const { return m_u64Taken; }

 private:
  uint64_t m_u64Capacity;
  uint64_t m_u64Taken = 0;
};

}  // namespace RequestBounds
