/*
 * Tests the link between a parsed text header and a message. One direction fills the message's
 * direction, command and format from the header; the other puts the header text in front of the
 * payload and reads it back. Parser results are passed on to the caller unchanged.
 */
#include <gtest/gtest.h>

#include "MessageQueue/Message.h"
#include "platform/tavo/TavoHeader.h"

namespace {

TEST(MessageHeader, ConfigureTakesDirectionAndCommandByProtocol) {
  struct Case {
    const char* header;
    EnumDirection dir;
    EnumMsgCmd cmd;
    EnumMsgFormat format;
  };
  // An unknown command in a request becomes E_CMD_ALL and stays in TAVO format. With PROTOCOL="2"
  // the direction is still taken, but the command text is not: Project_Load ends as E_CMD_UNKNOWN
  // in binary format.
  const Case cases[] = {
      {"<TAVO DIR=\"Request\" CMD=\"Project_Load\"/>", E_DIR_REQUEST, E_CMD_PROJECT_LOAD, E_FORMAT_TAVO},
      {"<TAVO DIR=\"Request\" CMD=\"No_Such_Command\"/>", E_DIR_REQUEST, E_CMD_ALL, E_FORMAT_TAVO},
      {"<TRG/>", E_DIR_REQUEST, E_CMD_TRIGGER, E_FORMAT_BINARY},
      {"<TAVO DIR=\"ReplyOk\" CMD=\"Project_Load\" PROTOCOL=\"2\"/>", E_DIR_REPLY_OK, E_CMD_UNKNOWN, E_FORMAT_BINARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    TavoHeader header;
    ASSERT_EQ(header.fromString(c.header), 0);
    Message m;
    // A value other than 0 is set first so that the check below can see configure reset it;
    // configure must also draw a new message ID.
    m.m_stThreadMsg.u32MsgParam = 77;
    const uint32_t before = m.m_stThreadMsg.u32MsgID;
    m.configure(header);
    EXPECT_EQ(m.m_stThreadMsg.eDir, c.dir);
    EXPECT_EQ(m.m_stThreadMsg.eMsgCmd, c.cmd);
    EXPECT_EQ(m.m_stThreadMsg.eMsgFormat, c.format);
    EXPECT_EQ(m.m_stThreadMsg.u32MsgParam, 0u);
    EXPECT_GT(m.m_stThreadMsg.u32MsgID, before);
  }
}

TEST(MessageHeader, HeaderGoesInFrontOfThePayloadAndComesBack) {
  TavoHeader out;
  out.setDirection(E_DIR_REPLY_OK);
  out.setCommand(E_CMD_STATE_GET);
  out.setAttribute("DATALEN", 3u);
  Message m;
  m.setData("abc");
  EXPECT_EQ(tavoHeaderToMessage(out, m), 0);
  EXPECT_EQ(m.getDataString(), out.toString() + "abc");

  TavoHeader in;
  EXPECT_EQ(tavoHeaderFromMessage(in, m), 0);
  EXPECT_EQ(in.getCommand(), E_CMD_STATE_GET);
  EXPECT_EQ(in.getDirection(), E_DIR_REPLY_OK);
  // The parsed header's size is the total less the 3 bytes of "abc", so it marks where the payload
  // begins. It also shows that reading leaves the header in the message.
  EXPECT_EQ(in.size(), m.getDataSize() - 3);
}

TEST(MessageHeader, PayloadWithoutHeaderGivesTheParserResult) {
  for (const char* payload : {"", "abc", "<TAVO DIR=\"Request\""}) {
    Message m;
    m.setData(payload);
    TavoHeader header;
    // A fresh parser supplies the expected code, so the test ties the function to the parser and
    // not to particular numbers.
    const int expected = TavoHeader().fromString(payload);
    EXPECT_NE(expected, 0);
    EXPECT_EQ(tavoHeaderFromMessage(header, m), expected) << payload;
  }
}

}  // namespace
