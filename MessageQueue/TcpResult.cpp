/*
 * Turns result codes into the fixed texts of error replies. There is one table for command, file
 * and configuration codes and one for header codes, each with its own fallback, and both are
 * searched by the same template. The returned pointers are never null and point to constant text
 * that the caller must not free.
 */
#include "MessageQueue/TcpResult.h"

namespace {

struct ResultText {
  eTCP_RESULT code;
  const char* text;
};

// Codes are matched by value, so the order of rows is free. A code without a row, such as
// E_TCP_OK, gets kCommandUnknown.
const ResultText kCommandTexts[] = {
    {E_TCP_FILE_NAME, "Tavo Error on File Name"},
    {E_TCP_FILE_WRITE, "Tavo Error on File Write"},
    {E_TCP_FILE_READ, "Tavo Error on File Read"},
    {E_TCP_GENERAL, "Tavo General Error"},
    {E_TCP_UNKNOWN_COMMAND, "Tavo Unknown Command"},
    {E_TCP_WRONG_PARAMETER, "Tavo Wrong Parameter"},
    {E_TCP_WRONG_INTERFACE, "Tavo Command not supported for that interface"},
    {E_TCP_ACCESS_DENIED, "Tavo Access Denied"},
    {E_TCP_DEVICE_BUSY, "Tavo Device Busy"},
    {E_TCP_EXECUTION, "Tavo Execution Error"},
    {E_TCP_IDATA_INVALID_PATH, "Tavo IData Error: Invalid Path"},
    {E_TCP_IDATA_EXECUTION, "Tavo IData Error: Execution"},
    {E_TCP_IDATA_VALUE_RANGE, "Tavo IData Error: Value Range"},
    {E_TCP_IDATA_INVALID_VALUE, "Tavo IData Error: Invalid Value"},
    {E_TCP_IDATA_TRIGGER_BLOCKED, "Tavo IData Error: Hardware Trigger Blocked"},
    {E_TCP_IDATA_OUT_OF_MEMORY, "Tavo IData Error: System out of memory"},
    {E_TCP_READ_ONLY, "Tavo Error: only read-only commands may be run"},
    {E_TCP_CONTROL_UNIT_ONLY, "Tavo Command only handled by the control-unit"},
    {E_TCP_DEVICE_NOT_AVAILABLE, "Device not available"},
    {E_TCP_DEVICE_NOT_SUPPORTED, "Device not supported"},
    {E_TCP_IDATA_NO_DATA, "Tavo IData Error: Data not available"},
    {E_TCP_MISCONFIGURATION, "Configuration Warning: Possible misconfiguration"},
};
const char kCommandUnknown[] = "Tavo General Error - Unknown error";

// Kept apart from the command texts: E_TCP_HEADER_TIMEOUT has a text here but would give the
// unknown-error text through tcpResultText.
const ResultText kHeaderTexts[] = {
    {E_TCP_HEADER_GENERAL, "Header General Error"},
    {E_TCP_HEADER_PROTOCOL_TYPE, "Header Protocol Type Error"},
    {E_TCP_HEADER_TIMEOUT, "Header Timeout"},
    {E_TCP_HEADER_NOT_REQUEST, "Header Not a request"},
};
const char kHeaderUnknown[] = "Header Unknown Error";

// N is deduced from the array, so a table can gain rows without a count to update. The first
// matching row wins.
template <unsigned N>
const char* find(const ResultText (&table)[N], eTCP_RESULT code, const char* otherwise) {
  for (const ResultText& row : table)
    if (row.code == code)
      return row.text;
  return otherwise;
}

}  // namespace

const char* tcpResultText(eTCP_RESULT code) {
  return find(kCommandTexts, code, kCommandUnknown);
}

const char* tcpHeaderErrorText(eTCP_RESULT code) {
  return find(kHeaderTexts, code, kHeaderUnknown);
}
