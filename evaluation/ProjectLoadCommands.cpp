/*
 * Decides from a fixed list whether a command counts as a project load; a command not listed there
 * gives false.
 */
#include "evaluation/ProjectLoadCommands.h"

#include <algorithm>
#include <iterator>

bool bIsProjectLoadCommand(EnumMsgCmd cmd) {
  static const EnumMsgCmd kLoads[] = {
      E_CMD_PROJECT_INIT_DSP_SE, E_CMD_PROJECT_LOAD,
      E_CMD_PROJECT_SET,         E_CMD_PROJECT_CLEAR,
      E_CMD_PROJECT_CREATE_DEFAULT_TREE, E_CMD_PROJECT_LOAD_DSP,
  };
  return std::find(std::begin(kLoads), std::end(kLoads), cmd) != std::end(kLoads);
}
