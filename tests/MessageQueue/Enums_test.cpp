/*
 * Checks the functions that turn enum values into text, using tables that put numeric values
 * beside the expected names. Values without a name must give a fixed placeholder, while thread IDs
 * from 64 to 127 get a name built from their offset. Returned pointers are kept across later calls
 * and threads, so the tests also cover how long such a name lives and whether first use from
 * several threads at once works.
 */
#include "MessageQueue/Enums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kNone = "<value not in enum table>";

// A plain integer lets one row type serve the different enums and hold values that none of them
// names, negative ones included.
struct Case {
  int32_t value;
  const char* name;
};

TEST(EnumsTest, ThreadNames) {
  // Named IDs end at 24, 25 to 63 are a gap, and 64 to 127 print their offset: 100 gives +36
  // because 100 - 64 = 36. The rows sit on both sides of these borders.
  const Case cases[] = {
      {0, "E_THREAD_UNKNOWN"},
      {9, "E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL"},
      {13, "E_THREAD_DSP_CORE"},
      {24, "E_THREAD_GENERATED_END"},
      {25, "<value not in enum table>"},
      {63, "<value not in enum table>"},
      {64, "E_THREAD_GENERATED (+0)"},
      {100, "E_THREAD_GENERATED (+36)"},
      {127, "E_THREAD_GENERATED (+63)"},
      {128, "<value not in enum table>"},
      {-1, "<value not in enum table>"},
      {INT32_MIN, "<value not in enum table>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, std::string(toStringEThread(static_cast<EnumThreadID>(c.value)))) << c.value;
}

TEST(EnumsTest, GeneratedNamesStayValidWhenPrintedTogether) {
  char line[128];
  // Both names are fetched before snprintf formats anything, so a single shared buffer would print
  // the same name twice.
  std::snprintf(line, sizeof line, "%s -> %s", toStringEThread(static_cast<EnumThreadID>(64)),
                toStringEThread(static_cast<EnumThreadID>(65)));
  EXPECT_STREQ("E_THREAD_GENERATED (+0) -> E_THREAD_GENERATED (+1)", line);

  // A name taken on another thread is not overwritten by later calls there.
  const char* fromOther = nullptr;
  std::thread([&] {
    fromOther = toStringEThread(static_cast<EnumThreadID>(70));
    toStringEThread(static_cast<EnumThreadID>(71));
  }).join();
  // Read after the join, so the name must outlive the thread that asked for it; storage local to
  // that thread would be gone. The offset is 70 - 64 = 6.
  EXPECT_STREQ("E_THREAD_GENERATED (+6)", fromOther);
}

TEST(EnumsTest, DirectionNames) {
  // Directions are bits, and the two filters are combinations: 12 = 4 + 8, and 31 = 1 + 2 + 4 + 8
  // + 16. The lookup takes the value as a whole, so 6 = 2 + 4 has no name although both of its
  // bits do.
  const Case cases[] = {
      {1, "E_DIR_UNKNOWN"},       {2, "E_DIR_REQUEST"},
      {4, "E_DIR_REPLY_OK"},      {8, "E_DIR_REPLY_ERROR"},
      {12, "E_DIR_FILTER_REPLY"}, {16, "E_DIR_SINGLE_ENDED"},
      {31, "E_DIR_FILTER_ALL"},   {0, "<value not in enum table>"},
      {6, "<value not in enum table>"}, {32, "<value not in enum table>"},
      {-2, "<value not in enum table>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, std::string(toStringEDir(static_cast<EnumDirection>(c.value)))) << c.value;
}

TEST(EnumsTest, FormatNames) {
  const Case cases[] = {
      {0, "E_FORMAT_UNKNOWN"}, {1, "E_FORMAT_TAVO"}, {2, "E_FORMAT_BINARY"},
      {3, "E_FORMAT_ALL"},     {4, "<value not in enum table>"}, {-1, "<value not in enum table>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, std::string(toStringEFormat(static_cast<EnumMsgFormat>(c.value)))) << c.value;
}

TEST(EnumsTest, CommandNames) {
  // Command values come in separate blocks with gaps between them. Pairs such as 0x1029 and 0x102A
  // test the last named value of a block and the first one behind it.
  const Case cases[] = {
      {0x1000, "E_CMD_UNKNOWN"},
      {0x1015, "E_CMD_TRIGGER"},
      {0x1029, "E_CMD_RUNENGINE_STOP"},
      {0x102A, "<value not in enum table>"},
      {0x203F, "E_CMD_PROJECT_CHANGED"},
      {0x2040, "<value not in enum table>"},
      {0x300E, "E_CMD_PRODUCTION_TEACH_WHITE_BALANCE"},
      {0x4014, "E_CMD_PROCESS_DATA_DEBUG"},
      {0x500A, "E_CMD_ENVIRONMENT_GET_DSP"},
      {0x6000, "<value not in enum table>"},
      {0x8006, "E_CMD_TEACH_PLUS_REMOVE_FILE"},
      {0x9008, "E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE"},
      {0xA008, "E_CMD_VISUALIZATION_DELETE_USER_IMAGE"},
      {0xA009, "<value not in enum table>"},
      {0xFFFF, "E_CMD_ALL"},
      {0, "<value not in enum table>"},
      {-1, "<value not in enum table>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, std::string(toStringECmd(static_cast<EnumMsgCmd>(c.value)))) << c.value;
}

TEST(EnumsTest, EveryTableCommandHasItsOwnName) {
  struct Row {
    EnumMsgCmd cmd;
    const char* name;
  };
  // The macro turns each row of the command table into an enum value and its spelled name, so the
  // rows follow the table without being copied here. The macro must be defined before the include.
  const Row rows[] = {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) {name, #name},
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
  };
  // Adding or removing a table row means changing this count too; it also catches an include that
  // yields too few rows.
  EXPECT_EQ(178u, sizeof rows / sizeof rows[0]);
  for (const Row& r : rows)
    EXPECT_STREQ(r.name, toStringECmd(r.cmd));
}

TEST(EnumsTest, PoGetStringBounds) {
  const char* table[] = {"a", "b"};
  EXPECT_STREQ("a", poGetString(0, table, 2));
  EXPECT_STREQ("b", poGetString(1, table, 2));
  EXPECT_EQ(kNone, poGetString(2, table, 2));
  // 0u - 1u is the largest unsigned value; a bounds check that added 1 to the index would wrap to
  // 0 and let it through.
  EXPECT_EQ(kNone, poGetString(0u - 1u, table, 2));
}

// ctest runs each test in a process of its own, so these threads make the
// first calls and race to build the maps.
TEST(EnumsFirstUseTest, ConcurrentFirstCallsAllSeeTheNames) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes just its own element, so the counters
  // need no lock.
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 200; ++i) {
        // Mixes table names with a generated one; thread t asks for 64 + t, so the threads also
        // build different generated names at the same time.
        if (std::string(toStringECmd(E_CMD_TRIGGER)) != "E_CMD_TRIGGER" ||
            std::string(toStringECmd(E_CMD_VISUALIZATION_DSP_STARTED)) !=
                "E_CMD_VISUALIZATION_DSP_STARTED" ||
            std::string(toStringEDir(E_DIR_SINGLE_ENDED)) != "E_DIR_SINGLE_ENDED" ||
            std::string(toStringEThread(static_cast<EnumThreadID>(64 + t))) !=
                "E_THREAD_GENERATED (+" + std::to_string(t) + ")")
          ++wrong[t];
      }
    });
  }
  // The counters may be read only after the joins, which also make the threads' writes visible
  // here.
  for (std::thread& th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

}  // namespace
