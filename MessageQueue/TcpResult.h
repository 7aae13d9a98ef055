#pragma once
// Result codes of the transports, the header checks and the command handlers.
// The group of a code is code & 0xF000: 0x1000 transport, 0x2000 header,
// 0x4000 file, 0x5000 command, 0x6000 configuration warning.

#include <cstdint>

enum eTCP_RESULT : int32_t {
  E_TCP_OK = 0,

  E_TCP_OPEN_MODE = 0x1000,
  E_TCP_SOCKET = 0x1001,
  E_TCP_SOCKET_CREATE = 0x1002,
  E_TCP_CLOSE = 0x1003,
  E_TCP_READ = 0x1004,
  E_TCP_WRITE = 0x1005,
  E_TCP_WOULD_BLOCK = 0x1007,

  E_TCP_HEADER_GENERAL = 0x2000,
  E_TCP_HEADER_PROTOCOL_TYPE = 0x2002,
  E_TCP_HEADER_TIMEOUT = 0x2005,
  E_TCP_HEADER_NOT_REQUEST = 0x2006,

  E_TCP_FILE_EXTENSION = 0x4001,
  E_TCP_FILE_NAME = 0x4002,
  E_TCP_FILE_WRITE = 0x4004,
  E_TCP_FILE_READ = 0x4005,

  E_TCP_GENERAL = 0x5000,
  E_TCP_UNKNOWN_COMMAND = 0x5001,
  E_TCP_WRONG_PARAMETER = 0x5002,
  E_TCP_WRONG_INTERFACE = 0x5003,
  E_TCP_ACCESS_DENIED = 0x5004,
  E_TCP_DEVICE_BUSY = 0x5005,
  E_TCP_EXECUTION = 0x5006,
  E_TCP_IDATA_INVALID_PATH = 0x5007,
  E_TCP_IDATA_EXECUTION = 0x5008,
  E_TCP_IDATA_VALUE_RANGE = 0x500A,
  E_TCP_IDATA_INVALID_VALUE = 0x500B,
  E_TCP_IDATA_TRIGGER_BLOCKED = 0x500C,
  E_TCP_IDATA_OUT_OF_MEMORY = 0x500D,
  E_TCP_READ_ONLY = 0x500E,
  E_TCP_CONTROL_UNIT_ONLY = 0x500F,
  E_TCP_DEVICE_NOT_AVAILABLE = 0x5010,
  E_TCP_DEVICE_NOT_SUPPORTED = 0x5011,
  E_TCP_IDATA_NO_DATA = 0x5012,

  E_TCP_MISCONFIGURATION = 0x6000,
};

// The socket layer and the endpoints use the same codes.
using eResult = eTCP_RESULT;

constexpr uint32_t tcpResultGroup(int32_t code) {
  return static_cast<uint32_t>(code) & 0xF000u;
}

// Text of attribute "Error" in the error reply of a command: one of the
// command or file texts, "Tavo General Error - Unknown error" for any other code.
const char* tcpResultText(eTCP_RESULT code);

// Text of attribute "Error" in a header-error reply: one of the header texts,
// "Header Unknown Error" for any other code.
const char* tcpHeaderErrorText(eTCP_RESULT code);
