/*
 * Pins the texts and the grouping of the TCP result codes. Two tests run tables through
 * `tcpResultText` and `tcpHeaderErrorText`, each of which answers with a fallback text for a code
 * it has no entry for. The last one checks how `tcpResultGroup` reduces a code to its group.
 */
#include "MessageQueue/TcpResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  // A plain number, so the tables can also hold values such as -1; the tests cast it to
  // `eTCP_RESULT` at the call.
  int32_t code;
  const char* text;
};

TEST(TcpResultTest, CommandErrorTexts) {
  const Case cases[] = {
      {0x4002, "Tavo Error on File Name"},
      {0x4004, "Tavo Error on File Write"},
      {0x4005, "Tavo Error on File Read"},
      {0x5000, "Tavo General Error"},
      {0x5001, "Tavo Unknown Command"},
      {0x5002, "Tavo Wrong Parameter"},
      {0x5003, "Tavo Command not supported for that interface"},
      {0x5004, "Tavo Access Denied"},
      {0x5005, "Tavo Device Busy"},
      {0x5006, "Tavo Execution Error"},
      {0x5007, "Tavo IData Error: Invalid Path"},
      {0x5008, "Tavo IData Error: Execution"},
      {0x500A, "Tavo IData Error: Value Range"},
      {0x500B, "Tavo IData Error: Invalid Value"},
      {0x500C, "Tavo IData Error: Hardware Trigger Blocked"},
      {0x500D, "Tavo IData Error: System out of memory"},
      {0x500E, "Tavo Error: only read-only commands may be run"},
      {0x500F, "Tavo Command only handled by the control-unit"},
      {0x5010, "Device not available"},
      {0x5011, "Device not supported"},
      {0x5012, "Tavo IData Error: Data not available"},
      {0x6000, "Configuration Warning: Possible misconfiguration"},
      // No text of their own.
      {0x4001, "Tavo General Error - Unknown error"},
      {0x5009, "Tavo General Error - Unknown error"},
      {0x5013, "Tavo General Error - Unknown error"},
      {0, "Tavo General Error - Unknown error"},
      {0x1007, "Tavo General Error - Unknown error"},
      {0x2000, "Tavo General Error - Unknown error"},
      {-1, "Tavo General Error - Unknown error"},
  };
  // Wrapping the result in `std::string` makes this compare characters; two `const char*` would be
  // compared by address. `std::hex` prints a failing code in the notation of the table.
  for (const Case& c : cases)
    EXPECT_EQ(c.text, std::string(tcpResultText(static_cast<eTCP_RESULT>(c.code)))) << std::hex
                                                                                   << c.code;
}

TEST(TcpResultTest, HeaderErrorTexts) {
  // 0x2000 has a text here although `tcpResultText` treats it as unknown. 0x2001 and 0x2FFF belong
  // to the same 0x2000 group but get the fallback.
  const Case cases[] = {
      {0x2000, "Header General Error"},
      {0x2002, "Header Protocol Type Error"},
      {0x2005, "Header Timeout"},
      {0x2006, "Header Not a request"},
      {0x2001, "Header Unknown Error"},
      {0x2FFF, "Header Unknown Error"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, std::string(tcpHeaderErrorText(static_cast<eTCP_RESULT>(c.code))))
        << std::hex << c.code;
}

TEST(TcpResultTest, GroupIsTheTopNibbleOfTheLowWord) {
  // The low twelve bits are dropped and the nibble stays in place: 0x500E would give 0x5000, not
  // 5.
  EXPECT_EQ(0x1000u, tcpResultGroup(E_TCP_WOULD_BLOCK));
  EXPECT_EQ(0x2000u, tcpResultGroup(E_TCP_HEADER_NOT_REQUEST));
  EXPECT_EQ(0x5000u, tcpResultGroup(E_TCP_READ_ONLY));
  EXPECT_EQ(0u, tcpResultGroup(E_TCP_OK));
}

}  // namespace
