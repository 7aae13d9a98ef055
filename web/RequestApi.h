#pragma once
// The web side's way to the command thread: each call sends a request from a fresh
// reply channel and waits, without time-out, for its reply.
// 0 when the reply is OK, 1 otherwise.

#include <cstdint>

// Changes to the project of that number (E_CMD_PROJECT_LOAD_DSP).
int s32system_LoadProject_Number(uint32_t number);
