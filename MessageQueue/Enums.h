#pragma once
// Vocabulary of the message bus: threads, commands, directions, formats.

#include <cstdint>

enum EnumThreadID : int32_t {
  E_THREAD_UNKNOWN = 0,
  E_THREAD_SOURCE = 1,
  E_THREAD_TCP = 2,
  E_THREAD_TCP_MULTI = 3,
  E_THREAD_CAMERA = 4,
  E_THREAD_DEVICE = 5,
  E_THREAD_MESSAGE_AGENT = 6,
  E_THREAD_RUN_ENGINE = 7,
  E_THREAD_COMMAND = 8,
  E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL = 9,
  E_THREAD_UDP = 10,
  E_THREAD_INET = 11,
  E_THREAD_ARM_DSP_BRIDGE = 12,
  E_THREAD_DSP_CORE = 13,
  E_THREAD_DISPLAY = 14,
  E_THREAD_UART = 15,
  E_THREAD_TCP_FOR_HTTP = 16,
  E_THREAD_WEBSERVER = 17,
  E_THREAD_TCP_ACCEPT = 18,
  E_THREAD_ID_DEVICE_TCP = 19,
  E_THREAD_RTE = 20,
  E_THREAD_RTE_CMD = 21,
  E_THREAD_RTE_CMD_EXE = 22,
  E_THREAD_GENERATED_BEGIN = 23,
  E_THREAD_GENERATED_END = 24,
};

// Reply channels of the request API get ids from this range at run time.
constexpr int32_t kFirstGeneratedThreadId = 64;
constexpr int32_t kLastGeneratedThreadId = 127;

enum EnumDirection : int32_t {
  E_DIR_UNKNOWN = 1,
  E_DIR_REQUEST = 2,
  E_DIR_REPLY_OK = 4,
  E_DIR_REPLY_ERROR = 8,
  E_DIR_FILTER_REPLY = 12,
  E_DIR_SINGLE_ENDED = 16,
  E_DIR_FILTER_ALL = 31,
};

enum EnumMsgFormat : int32_t {
  E_FORMAT_UNKNOWN = 0,
  E_FORMAT_TAVO = 1,
  E_FORMAT_BINARY = 2,
  E_FORMAT_ALL = 3,
};

enum EnumMsgCmd : int32_t {
#define OMBREL_CMD(name, value, text, flags, commandSide, evaluationSide) name = value,
#include "platform/tavo/CommandTable.def"
#undef OMBREL_CMD
  E_CMD_ALL = 0xFFFF,
};

// Each gives the enumerator's name, or "<value not in enum table>" for any
// other value. The texts stay valid for the life of the process.
extern "C" {
const char* toStringEThread(EnumThreadID id);
const char* toStringECmd(EnumMsgCmd cmd);
const char* toStringEDir(EnumDirection dir);
const char* toStringEFormat(EnumMsgFormat format);
}

// The table entry when index < count, otherwise "<value not in enum table>".
const char* poGetString(unsigned index, const char* const* table, unsigned count);
