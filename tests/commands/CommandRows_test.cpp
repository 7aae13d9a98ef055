// Both columns of the command table: every command an interface accepts has a
// function on the command thread and one on the evaluation side, and a value
// outside the table has none.

#include "commands/CommandRows.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "evaluation/AgentRows.h"
#include "platform/tavo/CommandInfo.h"

namespace {

constexpr uint32_t kInterfaces = tavo::ON_TCP | tavo::ON_UDP | tavo::ON_UART;

TEST(CommandRowsTest, EveryCommandAnInterfaceAcceptsReachesAHandlerOnBothSides) {
  size_t accepted = 0;
  for (size_t i = 0; i < tavo::commandCount(); ++i) {
    const tavo::CommandInfo& row = tavo::commandTable()[i];
    if ((row.flags & kInterfaces) == 0) continue;
    ++accepted;
    EXPECT_NE(commandHandlerOf(row.cmd), nullptr) << row.text << ": no command-side handler";
    EXPECT_NE(agentHandlerOf(row.cmd), nullptr) << row.text << ": no evaluation-side handler";
  }
  EXPECT_GT(accepted, 100u);
}

TEST(CommandRowsTest, AValueOutsideTheTableHasNoHandlerOnEitherSide) {
  for (uint32_t value : {0x0000u, 0x102Au, 0x1FFFu, 0x6000u, 0x8007u, 0xB000u, 0xFFFFu}) {
    const auto cmd = static_cast<EnumMsgCmd>(value);
    EXPECT_EQ(commandHandlerOf(cmd), nullptr) << std::hex << value;
    EXPECT_EQ(agentHandlerOf(cmd), nullptr) << std::hex << value;
  }
}

}  // namespace
