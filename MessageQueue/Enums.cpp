/*
 * Turns the bus's enum values into their names for printing. Threads and formats are numbered
 * without gaps from 0, so their value indexes the name table directly. Directions and commands
 * have scattered values, so a map built on first use leads from the value to the position in a
 * pair of parallel arrays. Both ways end in poGetString(), whose bounds check supplies the
 * fallback text. Generated thread ids get names of their own, formatted once.
 */
#include "MessageQueue/Enums.h"

#include <cstdio>
#include <unordered_map>

#include "platform/tavo/TavoCodes.h"

namespace {

const char kNotInTable[] = "<value not in enum table>";

// Indexed by the enumerator's value, so the order must follow EnumThreadID; the size check below
// catches a missing entry but not two swapped ones.
const char* const kThreadNames[] = {
    "E_THREAD_UNKNOWN",
    "E_THREAD_SOURCE",
    "E_THREAD_TCP",
    "E_THREAD_TCP_MULTI",
    "E_THREAD_CAMERA",
    "E_THREAD_DEVICE",
    "E_THREAD_MESSAGE_AGENT",
    "E_THREAD_RUN_ENGINE",
    "E_THREAD_COMMAND",
    "E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL",
    "E_THREAD_UDP",
    "E_THREAD_INET",
    "E_THREAD_ARM_DSP_BRIDGE",
    "E_THREAD_DSP_CORE",
    "E_THREAD_DISPLAY",
    "E_THREAD_UART",
    "E_THREAD_TCP_FOR_HTTP",
    "E_THREAD_WEBSERVER",
    "E_THREAD_TCP_ACCEPT",
    "E_THREAD_ID_DEVICE_TCP",
    "E_THREAD_RTE",
    "E_THREAD_RTE_CMD",
    "E_THREAD_RTE_CMD_EXE",
    "E_THREAD_GENERATED_BEGIN",
    "E_THREAD_GENERATED_END",
};

const char* const kFormatNames[] = {
    "E_FORMAT_UNKNOWN",
    "E_FORMAT_TAVO",
    "E_FORMAT_BINARY",
    "E_FORMAT_ALL",
};

// Entry i here belongs to entry i of kDirNames; both must change together.
const EnumDirection kDirValues[] = {
    E_DIR_UNKNOWN,      E_DIR_REQUEST,      E_DIR_REPLY_OK,   E_DIR_REPLY_ERROR,
    E_DIR_FILTER_REPLY, E_DIR_SINGLE_ENDED, E_DIR_FILTER_ALL,
};
const char* const kDirNames[] = {
    "E_DIR_UNKNOWN",      "E_DIR_REQUEST",      "E_DIR_REPLY_OK",   "E_DIR_REPLY_ERROR",
    "E_DIR_FILTER_REPLY", "E_DIR_SINGLE_ENDED", "E_DIR_FILTER_ALL",
};

// Values and names expand from the same command table, which keeps the two arrays in step;
// E_CMD_ALL is not taken from it and is added by hand to both.
const EnumMsgCmd kCmdValues[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) name,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
    E_CMD_ALL,
};
const char* const kCmdNames[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) #name,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
    "E_CMD_ALL",
};

template <typename T, unsigned N>
constexpr unsigned countOf(T (&)[N]) {
  return N;
}

// The last enumerator is 24, so 25 names are needed, index 0 included.
static_assert(countOf(kThreadNames) == E_THREAD_GENERATED_END + 1);
static_assert(countOf(kFormatNames) == E_FORMAT_ALL + 1);
static_assert(countOf(kDirValues) == countOf(kDirNames));
// The protocol header library's own copies of the wire values.
static_assert(tavo::kCmdTrigger == E_CMD_TRIGGER && tavo::kCmdAll == E_CMD_ALL);
// A value changed on one side alone stops the build instead of reaching the wire.
static_assert(tavo::kDirUnknown == E_DIR_UNKNOWN && tavo::kDirRequest == E_DIR_REQUEST &&
              tavo::kDirReplyOk == E_DIR_REPLY_OK && tavo::kDirReplyError == E_DIR_REPLY_ERROR &&
              tavo::kDirSingleEnded == E_DIR_SINGLE_ENDED);
static_assert(countOf(kCmdValues) == countOf(kCmdNames));

using SequenceMap = std::unordered_map<int32_t, unsigned>;

// Maps a value to its position, not to its name: E_DIR_REPLY_ERROR, value 8, gives 3, which is its
// place in kDirNames.
SequenceMap initEDirSequenceMap() {
  SequenceMap map;
  for (unsigned i = 0; i < countOf(kDirValues); ++i)
    map.emplace(kDirValues[i], i);
  return map;
}

// emplace keeps the first entry, so if two commands shared a value, the name earlier in the table
// would be printed.
SequenceMap initCmdSequenceMap() {
  SequenceMap map;
  for (unsigned i = 0; i < countOf(kCmdValues); ++i)
    map.emplace(kCmdValues[i], i);
  return map;
}

const char* lookup(const SequenceMap& map, int32_t value, const char* const* names, unsigned count) {
  auto it = map.find(value);
  return it == map.end() ? kNotInTable : poGetString(it->second, names, count);
}

// All 64 generated names, formatted once: a name stays valid however many are
// printed together, from any thread.
class GeneratedThreadNames {
public:
  GeneratedThreadNames() {
    for (int i = 0; i < kCount; ++i)
      std::snprintf(m_names[i], sizeof m_names[i], "E_THREAD_GENERATED (+%d)", i);
  }
  const char* get(int offset) const { return m_names[offset]; }

private:
  static constexpr int kCount = kLastGeneratedThreadId - kFirstGeneratedThreadId + 1;
  // The longest name, "E_THREAD_GENERATED (+63)", takes 25 bytes with its terminator.
  char m_names[kCount][32];
};

}  // namespace

const char* poGetString(unsigned index, const char* const* table, unsigned count) {
  return index < count ? table[index] : kNotInTable;
}

extern "C" const char* toStringEThread(EnumThreadID id) {
  const int32_t value = id;
  // Id 70 becomes offset 6 and prints as "E_THREAD_GENERATED (+6)". This range lies beyond
  // kThreadNames, so it has to be caught before the table lookup; ids 25 to 63 fall through to the
  // fallback text.
  if (value >= kFirstGeneratedThreadId && value <= kLastGeneratedThreadId) {
    static const GeneratedThreadNames generated;  // one-time, thread-safe init
    return generated.get(value - kFirstGeneratedThreadId);
  }
  if (value < 0)
    return kNotInTable;
  return poGetString(static_cast<unsigned>(value), kThreadNames, countOf(kThreadNames));
}

extern "C" const char* toStringEFormat(EnumMsgFormat format) {
  const int32_t value = format;
  if (value < 0)
    return kNotInTable;
  return poGetString(static_cast<unsigned>(value), kFormatNames, countOf(kFormatNames));
}

extern "C" const char* toStringEDir(EnumDirection dir) {
  static const SequenceMap map = initEDirSequenceMap();  // one-time, thread-safe init
  return lookup(map, dir, kDirNames, countOf(kDirNames));
}

extern "C" const char* toStringECmd(EnumMsgCmd cmd) {
  static const SequenceMap map = initCmdSequenceMap();  // one-time, thread-safe init
  return lookup(map, cmd, kCmdNames, countOf(kCmdNames));
}
