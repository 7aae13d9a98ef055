#pragma once

#include "MessageQueue/Enums.h"

// The commands whose arrival on the evaluation side builds a new tree and opens
// the run engine's gate.
bool bIsProjectLoadCommand(EnumMsgCmd cmd);
