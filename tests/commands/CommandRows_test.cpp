// Both columns of the command table: every command an interface accepts has a
// function on the command thread and one on the evaluation side, and each side's
// lookup finds the function of the command's own row.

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

TEST(CommandRowsTest, EachCommandFindsTheHandlersOfItsOwnRow) {
  const struct {
    EnumMsgCmd cmd;
    CommandRowHandler commandSide;
    AgentHandler evaluationSide;
  } rows[] = {
      {E_CMD_UNKNOWN, nullptr, agentrow::notExecuted},
      {E_CMD_TRIGGER, commandrow::eTrigger, agentrow::agentTrigger},
      {E_CMD_STATE_GET, commandrow::eStateGet, agentrow::notExecuted},
      {E_CMD_RUNENGINE_STOP, nullptr, agentrow::agentRunEngineStop},
      {E_CMD_PROJECT_INIT_DSP_SE, commandrow::eProjectStartup, agentrow::agentLoad},
      {E_CMD_PROJECT_GET_SUBTREE, commandrow::eProjectGet, agentrow::agentTransfer},
      {E_CMD_PROJECT_SET_GEO_BOX, commandrow::ePlain, agentrow::agentBox},
      {E_CMD_PROJECT_OCR_TRAIN_LINE, commandrow::ePlain, agentrow::projectNotExecuted},
      {E_CMD_PROJECT_CHANGED, nullptr, agentrow::projectNotExecuted},
      {E_CMD_PRODUCTION_FL_READ, commandrow::eFlRead, agentrow::refused},
      {E_CMD_PRODUCTION_GET_TEMPERATURE, commandrow::eGetTemperature, agentrow::agentTemperature},
      {E_CMD_PROCESS_DATA_SAVE_BINARY_SE, commandrow::eSaveResultFile, agentrow::notExecuted},
      {E_CMD_PROCESS_DATA_TO_PROCESS_SE, nullptr, agentrow::refused},
      {E_CMD_PROCESS_DATA_DEBUG, commandrow::eDebug, agentrow::agentDebug},
      {E_CMD_ENVIRONMENT_GET_DSP, nullptr, agentrow::refused},
      {E_CMD_TEACH_PLUS_REMOVE_FILE, commandrow::eTeachPlusPlay, agentrow::agentTeachPlusPlay},
      {E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE, commandrow::eTeachPlusRecord, agentrow::agentTeachPlusRecord},
      {E_CMD_VISUALIZATION_DELETE_USER_IMAGE, commandrow::eDeleteUserImage, agentrow::ignored},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(commandHandlerOf(r.cmd), r.commandSide) << toStringECmd(r.cmd);
    EXPECT_EQ(agentHandlerOf(r.cmd), r.evaluationSide) << toStringECmd(r.cmd);
  }
}

TEST(CommandRowsTest, AValueOutsideTheTableHasNoHandlerOnEitherSide) {
  for (uint32_t value : {0x0000u, 0x102Au, 0x1FFFu, 0x6000u, 0x8007u, 0xB000u, 0xFFFFu}) {
    const auto cmd = static_cast<EnumMsgCmd>(value);
    EXPECT_EQ(commandHandlerOf(cmd), nullptr) << std::hex << value;
    EXPECT_EQ(agentHandlerOf(cmd), nullptr) << std::hex << value;
  }
}

}  // namespace
