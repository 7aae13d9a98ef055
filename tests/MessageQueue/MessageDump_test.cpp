/*
 * Compares the text dump of a message line by line, including labels, padding and number formats.
 * The dump prints route, numbers and payload; it must survive values without a name, treat the
 * payload as plain data, shorten large payloads and hide passwords. The last test covers the
 * helper that appends a tagged text line to the payload itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "MessageQueue/Message.h"

namespace {

// Text behind the last newline is not returned but fails the check below: for "a\nb" begin stops
// at 2 while the size is 3. Empty text gives no lines and passes.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type begin = 0, end;
  while ((end = text.find('\n', begin)) != std::string::npos) {
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  EXPECT_EQ(begin, text.size()) << "every line ends with a newline";
  return lines;
}

TEST(MessageDump, TwelveLabelledLines) {
  Message m;
  m.m_stThreadMsg.eMsgCmd = E_CMD_TRIGGER;
  m.m_stThreadMsg.eMsgFormat = E_FORMAT_TAVO;
  m.m_stThreadMsg.eDir = E_DIR_REQUEST;
  // Drops the source entry that a new message starts with, so the three appended IDs become
  // entries 0 to 2.
  m.m_stThreadMsg.destSize = 0;
  m.appendDestination(E_THREAD_TCP);
  m.appendDestination(E_THREAD_COMMAND);
  m.appendDestination(static_cast<EnumThreadID>(65));
  // The dump puts triple brackets around the entry at this index, here E_THREAD_COMMAND.
  m.m_stThreadMsg.destIndex = 1;
  m.m_stThreadMsg.u32MsgLen = 7;
  m.m_stThreadMsg.u32MsgID = 1234;
  m.m_stThreadMsg.u32MsgPointer = 0xCD100000;
  m.m_stThreadMsg.u32MsgParam = 5;
  m.setData("abc");

  char self[32];
  std::snprintf(self, sizeof self, "%p", static_cast<const void*>(&m));
  // The command is printed with four hex digits and the pointer with eight, while lengths, ID and
  // parameter are decimal. The route line ends with a space because one follows each entry.
  const std::vector<std::string> expected = {
      std::string("this:          ") + self,
      std::string("eMsgCmd:       (0x1015) ") + toStringECmd(E_CMD_TRIGGER),
      std::string("eMsgFormat:    ") + toStringEFormat(E_FORMAT_TAVO),
      std::string("eDir:          ") + toStringEDir(E_DIR_REQUEST),
      "destIndex:     1",
      "destSize:      3",
      "eDestinations{3}: E_THREAD_TCP [[[E_THREAD_COMMAND]]] E_THREAD_GENERATED (+1) ",
      "u32MsgLen:     7",
      "u32MsgID:      1234",
      "u32MsgPointer: 0xcd100000",
      "u32MsgParam:   5",
      "m_oData:       abc",
  };
  EXPECT_EQ(splitLines(m.toDebugString()), expected);
}

TEST(MessageDump, ValuesOutsideTheTablesAndSmallNumbers) {
  Message m;
  m.m_stThreadMsg.eMsgCmd = static_cast<EnumMsgCmd>(0x7);
  m.m_stThreadMsg.eDir = static_cast<EnumDirection>(6);
  m.m_stThreadMsg.eMsgFormat = static_cast<EnumMsgFormat>(4);
  m.m_stThreadMsg.u32MsgPointer = 0x12;
  const std::vector<std::string> lines = splitLines(m.toDebugString());
  // Stops the test here if lines are missing, since the indexes below would run past the vector.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1], "eMsgCmd:       (0x0007) <value not in enum table>");
  EXPECT_EQ(lines[2], "eMsgFormat:    <value not in enum table>");
  EXPECT_EQ(lines[3], "eDir:          <value not in enum table>");
  EXPECT_EQ(lines[6], "eDestinations{1}: [[[E_THREAD_SOURCE]]] ");
  EXPECT_EQ(lines[9], "u32MsgPointer: 0x00000012");
  EXPECT_EQ(lines[11], "m_oData:       ");
}

TEST(MessageDump, PayloadIsPrintedAsTextNeverAsFormat) {
  Message m;
  // Used as a format string, this payload would make the print call read arguments that were not
  // passed and, through %n, write to memory.
  m.setData("%s%n%d");
  CapturedLog log;
  m.vPrintMsg();
  EXPECT_TRUE(log.contains("m_oData:       %s%n%d\n"));
}

TEST(MessageDump, LargePayloadIsCutAndPasswordsHidden) {
  Message m;
  m.setData("<TAVO DIR=\"Request\" CMD=\"Identification_Set\" NAME=\"SerialNumber\" VALUE=\"1\" PWD=\"brixtun5871\"/>");
  // The filler goes behind the header, so the password attribute stays at the front, in the part
  // that is printed.
  m.data().resize(20 * 1024 * 1024, 'x');
  const std::string dump = m.toDebugString();
  EXPECT_LT(dump.size(), 9000u);
  EXPECT_EQ(dump.find("brixtun5871"), std::string::npos);
  // Finding the mask shows that the value was replaced and did not just fall victim to the cut;
  // the neighbouring VALUE attribute must stay readable.
  EXPECT_NE(dump.find("PWD=\"***\""), std::string::npos);
  EXPECT_NE(dump.find("VALUE=\"1\""), std::string::npos);
}

TEST(MessageDebugText, AppendsTaggedLine) {
  Message m;
  appendDebugString(m, "Queue", "len 3");
  appendDebugString(m, "", "");
  // Tag and text are each followed by a space, even when empty, which explains the two spaces in
  // the second line.
  EXPECT_EQ(m.getDataString(), "[Queue len 3 ]\n[  ]\n");
}

}  // namespace
