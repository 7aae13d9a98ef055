/*
 * Checks the text header that precedes a message's payload, and the command table behind it. The
 * first tests feed texts to the parser and build headers through the setters, comparing
 * attributes, length and written form; many go both ways, since what is written must be read back
 * unchanged. The later tests walk the command table and compare the access rules for each command
 * with lists spelled out here, so a changed table row has to be matched by a changed list. The
 * last test holds the table against the user documentation.
 */
#include "platform/tavo/TavoHeader.h"
#include "MessageQueue/Enums.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tavo/CommandInfo.h"

namespace {

// Labels failure messages. A value with no row in the table gives "?", so the label never
// dereferences null.
const char* name(EnumMsgCmd cmd) {
  const tavo::CommandInfo* info = tavo::findCommand(cmd);
  return info != nullptr ? info->enumName : "?";
}

// Copies the characters without a terminator, so the vector's size is exactly the text's length.
std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(TavoHeaderTest, ParsesRequestAndFindsPayload) {
  const std::string head = R"(<TAVO DIR="Request" CMD="Device_Trigger" DATALEN="3"/>)";
  TavoHeader h;
  ASSERT_EQ(0, h.fromVector(bytes(head + "abc")));
  // The size covers the header alone and is therefore the offset at which "abc" starts.
  EXPECT_EQ(head.size(), h.size());
  EXPECT_EQ(E_CMD_TRIGGER, h.getCommand());
  EXPECT_EQ(E_DIR_REQUEST, h.getDirection());
  // A header with no PROTOCOL attribute reports 0; the short trigger forms tested further down
  // report 1.
  EXPECT_EQ(0, h.getProtocol());
  unsigned len = 0;
  EXPECT_EQ(0, h.getAttribute("DATALEN", len));
  EXPECT_EQ(3u, len);
}

TEST(TavoHeaderTest, AbsentAttributeLeavesValueUnchanged) {
  TavoHeader h;
  ASSERT_EQ(0, h.fromString(R"(<TAVO DIR="Request"/>)"));
  int i = 7;
  unsigned u = 8;
  std::string s = "keep";
  // An absent attribute gives -1, which differs from the 1 for a value that is present but does
  // not convert. In both cases the caller's variable keeps its content, so a default can be set
  // before the call.
  EXPECT_EQ(-1, h.getAttribute("FILE", i));
  EXPECT_EQ(-1, h.getAttribute("FILE", u));
  EXPECT_EQ(-1, h.getAttribute("FILE", s));
  EXPECT_EQ(7, i);
  EXPECT_EQ(8u, u);
  EXPECT_EQ("keep", s);
  EXPECT_FALSE(h.hasAttribute("FILE"));
}

TEST(TavoHeaderTest, NumbersConvertOnlyAsWholeTexts) {
  // Each row gives the return code and value expected from the int overload, then from the
  // unsigned one. "-3" reads as int but is refused as unsigned rather than wrapped, and 2147483648
  // is one too large for int yet fits unsigned. Leading white space is accepted, trailing white
  // space is not, and a minus sign is refused for unsigned even before zero.
  struct Case {
    const char* text;
    int rcInt;
    int asInt;
    int rcUnsigned;
    unsigned asUnsigned;
  };
  const Case cases[] = {
      {"12", 0, 12, 0, 12},
      {"  12", 0, 12, 0, 12},
      {"+7", 0, 7, 0, 7},
      {"-3", 0, -3, 1, 0},
      {" -0", 0, 0, 1, 0},
      {"12 ", 1, 0, 1, 0},
      {"1x", 1, 0, 1, 0},
      {"0x10", 1, 0, 1, 0},
      {"1.5", 1, 0, 1, 0},
      {"", 1, 0, 1, 0},
      {"   ", 1, 0, 1, 0},
      {"2147483647", 0, 2147483647, 0, 2147483647u},
      {"2147483648", 1, 0, 0, 2147483648u},
      {"4294967295", 1, 0, 0, 4294967295u},
      {"4294967296", 1, 0, 1, 0},
      {"+-1", 1, 0, 1, 0},
      {"\t\n5", 0, 5, 0, 5},
      {"-2147483648", 0, -2147483647 - 1, 1, 0},
      {"-2147483649", 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    TavoHeader h;
    h.setAttribute("N", c.text);
    // 99 marks an untouched variable. Where the expected code is not 0, the value column is
    // ignored and 99 must still be there.
    int i = 99;
    unsigned u = 99;
    EXPECT_EQ(c.rcInt, h.getAttribute("N", i)) << '"' << c.text << '"';
    EXPECT_EQ(c.rcInt == 0 ? c.asInt : 99, i) << '"' << c.text << '"';
    EXPECT_EQ(c.rcUnsigned, h.getAttribute("N", u)) << '"' << c.text << '"';
    EXPECT_EQ(c.rcUnsigned == 0 ? c.asUnsigned : 99u, u) << '"' << c.text << '"';
  }
}

TEST(TavoHeaderTest, ToVectorInsertsBeforePayloadInFixedOrder) {
  TavoHeader h;
  h.setAttribute("B", "2");
  h.setCommand(E_CMD_STATE_GET);
  h.setAttribute("A", 1);
  h.setDirection(E_DIR_REPLY_OK);
  std::vector<uint8_t> data = bytes("abc");
  EXPECT_EQ(0, h.toVector(data));
  // DIR and CMD come first whenever they were set; the rest follow in the order of their
  // insertion, so B precedes A although the command was set between them.
  const std::string head = R"(<TAVO DIR="ReplyOk" CMD="Device_StateGet" B="2" A="1"/>)";
  EXPECT_EQ(head + "abc", std::string(data.begin(), data.end()));
  EXPECT_EQ(head, h.toString());
  // After writing, the size is that of the written header, not of the vector, which now also holds
  // the payload.
  EXPECT_EQ(head.size(), h.size());
}

TEST(TavoHeaderTest, ReplacingKeepsPosition) {
  TavoHeader h;
  h.setAttribute("X", "1");
  h.setAttribute("Y", "2");
  h.setAttribute("X", "3");
  // X keeps its place in front of Y when its value is replaced; removing and setting it again
  // would put it at the end.
  EXPECT_EQ(R"(<TAVO X="3" Y="2"/>)", h.toString());
  h.removeAttribute("X");
  EXPECT_EQ(R"(<TAVO Y="2"/>)", h.toString());
}

TEST(TavoHeaderTest, NumberFormatting) {
  TavoHeader h;
  h.setAttribute("I", -5);
  h.setAttribute("U", 4294967295u);
  h.setAttribute("D", 1.0 / 3.0);
  h.setAttribute("E", 1e10);
  h.setAttribute("G", 1.25);
  // Doubles are written with six significant digits and no trailing zeros, so 1/3 loses precision
  // and 1e10 turns to exponent form.
  EXPECT_EQ(R"(<TAVO I="-5" U="4294967295" D="0.333333" E="1e+10" G="1.25"/>)", h.toString());
}

TEST(TavoHeaderTest, ReservedCharactersInValuesAreEscaped) {
  const std::string values[] = {"a\"b/>c&", "<TAVO/>", "x' y=\"z\"", "&amp;", "/", ">", ""};
  for (const std::string& value : values) {
    TavoHeader h;
    h.setDirection(E_DIR_REPLY_OK);
    h.setAttribute("NAME", value);
    h.setAttribute("AFTER", "1");
    const std::string text = h.toString();
    // The first "/>" and the first '>' must both be the ones that close the header. A raw '>'
    // inside a value would otherwise look like the end to a reader that searches for it.
    EXPECT_EQ(text.size() - 2, text.find("/>")) << text;
    EXPECT_EQ(text.size() - 1, text.find('>')) << text;

    TavoHeader back;
    // The value must come back exactly, and the text after the header must not count towards its
    // size. The value "&amp;" shows that escaping is not skipped for text that already looks
    // escaped.
    ASSERT_EQ(0, back.fromString(text + "payload")) << text;
    std::string got;
    EXPECT_EQ(0, back.getAttribute("NAME", got));
    EXPECT_EQ(value, got);
    EXPECT_EQ(text.size(), back.size());
    EXPECT_TRUE(back.hasAttribute("AFTER"));
  }
  TavoHeader h;
  h.setAttribute("NAME", "a\"b/>c&");
  EXPECT_EQ(R"(<TAVO NAME="a&quot;b/&gt;c&amp;"/>)", h.toString());
}

TEST(TavoHeaderTest, ReadsEntitiesQuotesAndSlashedNames) {
  TavoHeader h;
  // Covers what the parser tolerates: a double quote within single quotes, a tab between
  // attributes, spaces around '=', and decimal or hexadecimal references (65 is 'A', hexadecimal
  // 42 is 'B'). An unknown entity and a lone '&' stay as they are, and a slash in a name does not
  // end the header.
  ASSERT_EQ(0, h.fromString("<TAVO  A='x\"y'\tB=\"&#65;&#x42;&lt;\" C = \"&bogus; & x\" "
                            "STATE_TCP/IP=\"online\" />"));
  std::string a, b, c, s;
  EXPECT_EQ(0, h.getAttribute("A", a));
  EXPECT_EQ(0, h.getAttribute("B", b));
  EXPECT_EQ(0, h.getAttribute("C", c));
  EXPECT_EQ(0, h.getAttribute("STATE_TCP/IP", s));
  EXPECT_EQ("x\"y", a);
  EXPECT_EQ("AB<", b);
  EXPECT_EQ("&bogus; & x", c);
  EXPECT_EQ("online", s);
}

TEST(TavoHeaderTest, MalformedOrTruncatedHeadersFail) {
  const char* texts[] = {
      "",
      "<",
      "<TAVO",
      "<TAVO DIR=",
      R"(<TAVO DIR="Request")",
      R"(<TAVO DIR="Request/>)",
      R"(<TAVO DIR="Request">)",
      R"(<TAVO DIR="Request">"/>)",
      R"(<TAVODIR="Request"/>)",
      R"(<TAVO DIR="a"CMD="b"/>)",
      R"(<TAVO ="x"/>)",
      R"(<TAVO DIR=Request/>)",
      R"(<TAVO DIR/>)",
      R"(<TAVO DIR="a" DIR="b"/>)",
      "<TAVO>",
      "<tavo/>",
      "TAVO/>",
      " <TAVO/>",
      "<TX/>",
      "<T/>",
      "<TAVOX/>",
      "<TOk",
  };
  for (const char* text : texts) {
    TavoHeader h;
    // The attribute set beforehand shows that a failed parse leaves an empty header, not the old
    // content or a half-read one.
    h.setAttribute("OLD", "1");
    EXPECT_NE(0, h.fromString(text)) << text;
    EXPECT_FALSE(h.hasAttribute("OLD")) << text;
    EXPECT_EQ(E_CMD_ALL, h.getCommand()) << text;
    EXPECT_EQ("<TAVO/>", h.toString()) << text;
  }
  // Each proper prefix, from the empty one to the one lacking the final '>', has to fail, as a
  // header may arrive in pieces.
  const std::string whole = R"(<TAVO DIR="Request" CMD="Project_Load" FILE="a b.q_p"/>)";
  for (size_t n = 0; n < whole.size(); ++n) {
    TavoHeader h;
    EXPECT_NE(0, h.fromVector(bytes(whole.substr(0, n)))) << n;
  }
}

// Builds a header with that many attributes in total. DIR and CMD are the first two, so numbering
// starts at 2 and the last name is one below the total: 256 attributes end with A255. The total
// must be at least 2.
std::string headerWith(size_t attributes) {
  std::string text = R"(<TAVO DIR="Request" CMD="Device_StateGet")";
  for (size_t i = 2; i < attributes; ++i)
    text += " A" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text + "/>";
}

// The bound counts every attribute, DIR and CMD included; past it the header
// fails for good, whatever follows, so an endpoint answers it instead of
// waiting for more bytes.
TEST(TavoHeaderTest, AttributeCountIsBounded) {
  TavoHeader h;
  const std::string full = headerWith(TavoHeader::kMaxAttributes);
  ASSERT_EQ(0, h.fromString(full + "payload"));
  EXPECT_EQ(full.size(), h.size());
  EXPECT_EQ(full, h.toString());  // order kept
  std::string last;
  EXPECT_EQ(0, h.getAttribute("A255", last));
  EXPECT_EQ("255", last);
  EXPECT_EQ(E_CMD_STATE_GET, h.getCommand());

  // One attribute more changes the result to a code of its own, which stays the same when further
  // bytes follow or the count is far higher.
  const std::string over = headerWith(TavoHeader::kMaxAttributes + 1);
  EXPECT_EQ(TavoHeader::kTooManyAttributes, h.fromString(over));
  EXPECT_EQ(TavoHeader::kTooManyAttributes, h.fromString(over + "more bytes"));
  EXPECT_EQ("<TAVO/>", h.toString());
  EXPECT_EQ(TavoHeader::kTooManyAttributes, h.fromString(headerWith(50000)));

  // Failures that more bytes can cure stay apart from those they cannot.
  EXPECT_EQ(TavoHeader::kIncomplete, h.fromString(over.substr(0, over.size() - 2)));
  // The repeated name is found although another attribute stands between the two. The incomplete
  // case above has too many attributes as well, but lacks the closing "/>", and that is reported
  // first.
  EXPECT_EQ(TavoHeader::kDuplicate, h.fromString(R"(<TAVO A="1" B="2" A="3"/>)"));
  EXPECT_EQ(TavoHeader::kMalformed, h.fromString(R"(<TAVO A="1"B="2"/>)"));

  // A built header is not bounded: the bound guards what comes from outside.
  TavoHeader built;
  for (size_t i = 0; i < TavoHeader::kMaxAttributes + 10; ++i)
    EXPECT_EQ(0, built.setAttribute("N" + std::to_string(i), static_cast<int>(i)));
  int value = -1;
  // 256 + 10 attributes are numbered from 0, so N265 is the last one and shows that lookup still
  // works beyond the parser's bound.
  EXPECT_EQ(0, built.getAttribute("N265", value));
  EXPECT_EQ(265, value);
}

TEST(TavoHeaderTest, RemovingKeepsTheOthersReachableInOrder) {
  TavoHeader h;
  for (const char* n : {"A", "B", "C", "D"})
    h.setAttribute(n, n);
  h.removeAttribute("B");
  // Removing a name that is already gone changes nothing.
  h.removeAttribute("B");
  // C and D have moved up a place by now. Setting C must find it at its new position and replace
  // it there, while B, being new again, goes to the end.
  h.setAttribute("C", "c");
  h.setAttribute("B", "b");
  EXPECT_EQ(R"(<TAVO A="A" C="c" D="D" B="b"/>)", h.toString());
  std::string d;
  EXPECT_EQ(0, h.getAttribute("D", d));
  EXPECT_EQ("D", d);
  // The copy has to own its attributes: clearing the source afterwards must not empty it.
  TavoHeader copy = h;
  h.clear();
  EXPECT_EQ(0, copy.getAttribute("B", d));
  EXPECT_EQ("b", d);
  EXPECT_FALSE(h.hasAttribute("B"));
}

TEST(TavoHeaderTest, ParseNeedsNoTerminatorAndStopsAtHeaderEnd) {
  const std::string head = R"(<TAVO DIR="Request" CMD="Project_Set" DATALEN="20971520"/>)";
  std::vector<uint8_t> data = bytes(head);
  // The payload is 20 << 20 = 20971520 bytes, as DATALEN says. Being all slashes, it offers a
  // possible start of "/>" at every byte to a search that runs past the header.
  data.resize(head.size() + (20u << 20), '/');  // payload full of '/' and no NUL
  TavoHeader h;
  const auto start = std::chrono::steady_clock::now();
  // A hundred parses within 500 ms leave 5 ms for each, so the cost must depend on the header and
  // not on the payload.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(0, h.fromVector(data));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(500));  // a full scan would take seconds
  EXPECT_EQ(head.size(), h.size());
  unsigned len = 0;
  EXPECT_EQ(0, h.getAttribute("DATALEN", len));
  EXPECT_EQ(20u << 20, len);
  EXPECT_EQ(0, h.fromBytes(data.data(), head.size()));
  // The missing '>' is still in memory right behind the given range, so this fails as it should
  // only if the parser keeps to the length it was passed.
  EXPECT_NE(0, h.fromBytes(data.data(), head.size() - 1));
}

TEST(TavoHeaderTest, CommandAndDirectionFollowTheirAttributes) {
  TavoHeader h;
  // An unknown command is not a parse error: the header is read and the command is reported as
  // E_CMD_ALL. Callers have to check for that value themselves.
  ASSERT_EQ(0, h.fromString(R"(<TAVO DIR="Request" CMD="No_Such_Cmd"/>)"));
  EXPECT_EQ(E_CMD_ALL, h.getCommand());
  // Direction texts are case sensitive, so "request" is read but not recognised.
  ASSERT_EQ(0, h.fromString(R"(<TAVO DIR="request"/>)"));
  EXPECT_EQ(E_CMD_ALL, h.getCommand());
  EXPECT_EQ(E_DIR_UNKNOWN, h.getDirection());

  h.clear();
  // Setting the attributes by name has the same effect as setCommand and setDirection.
  h.setAttribute("DIR", "Request");
  h.setAttribute("CMD", "Project_Load");
  EXPECT_EQ(E_DIR_REQUEST, h.getDirection());
  EXPECT_EQ(E_CMD_PROJECT_LOAD, h.getCommand());

  // E_CMD_ALL has no text, so setting it removes the CMD attribute. A value without a table row,
  // such as 0x6000, likewise leaves no command to be read.
  h.setCommand(E_CMD_ALL);
  EXPECT_FALSE(h.hasAttribute("CMD"));
  h.setCommand(static_cast<EnumMsgCmd>(0x6000));
  EXPECT_EQ(E_CMD_ALL, h.getCommand());
}

TEST(TavoHeaderTest, DirectionTexts) {
  // The last column is what a reader gets back. It differs from the first where a direction has no
  // text of its own: E_DIR_FILTER_REPLY and the value 6 are both written as "Unknown" and return
  // as E_DIR_UNKNOWN.
  struct Case {
    EnumDirection dir;
    const char* text;
    EnumDirection back;
  };
  const Case cases[] = {
      {E_DIR_REQUEST, "Request", E_DIR_REQUEST},
      {E_DIR_REPLY_OK, "ReplyOk", E_DIR_REPLY_OK},
      {E_DIR_REPLY_ERROR, "ReplyError", E_DIR_REPLY_ERROR},
      {E_DIR_SINGLE_ENDED, "SingleEnded", E_DIR_SINGLE_ENDED},
      {E_DIR_UNKNOWN, "Unknown", E_DIR_UNKNOWN},
      {E_DIR_FILTER_REPLY, "Unknown", E_DIR_UNKNOWN},
      {static_cast<EnumDirection>(6), "Unknown", E_DIR_UNKNOWN},
  };
  for (const Case& c : cases) {
    TavoHeader h;
    h.setDirection(c.dir);
    EXPECT_EQ(std::string("<TAVO DIR=\"") + c.text + "\"/>", h.toString());
    TavoHeader back;
    ASSERT_EQ(0, back.fromString(h.toString()));
    EXPECT_EQ(c.back, back.getDirection());
  }
}

TEST(TavoHeaderTest, LiteralNoticeMatchesWrittenForm) {
  const std::string notice = R"(<TAVO DIR="ReplyOk" CMD="Device_Disconnected"/>)";
  // The literal's length is fixed too, so code that relies on 47 bytes for this notice is covered.
  ASSERT_EQ(47u, notice.size());
  TavoHeader h;
  ASSERT_EQ(0, h.fromString(notice));
  EXPECT_EQ(E_CMD_DEVICE_DISCONNECTED, h.getCommand());
  EXPECT_EQ(E_DIR_REPLY_OK, h.getDirection());
  TavoHeader built;
  // The command is set before the direction, yet DIR has to be written first for the two texts to
  // match.
  built.setCommand(E_CMD_DEVICE_DISCONNECTED);
  built.setDirection(E_DIR_REPLY_OK);
  EXPECT_EQ(notice, built.toString());
}

TEST(TavoHeaderTest, BinaryTriggerHeaders) {
  struct Case {
    const char* text;
    EnumDirection dir;
  };
  const Case cases[] = {
      {"<TRG/>", E_DIR_REQUEST}, {"<TOk/>", E_DIR_REPLY_OK}, {"<TErr/>", E_DIR_REPLY_ERROR}};
  for (const Case& c : cases) {
    TavoHeader h;
    // Payload bytes follow the short tag directly and must not count towards its size.
    ASSERT_EQ(0, h.fromString(std::string(c.text) + "\x01\x02")) << c.text;
    // The short forms have no attributes: the tag alone gives the direction, the command is
    // E_CMD_TRIGGER and the protocol is 1.
    EXPECT_EQ(1, h.getProtocol());
    EXPECT_EQ(c.dir, h.getDirection());
    EXPECT_EQ(E_CMD_TRIGGER, h.getCommand());
    EXPECT_EQ(std::string(c.text).size(), h.size());
    EXPECT_EQ(c.text, h.toString());
  }

  TavoHeader h;
  ASSERT_EQ(0, h.fromString("<TOk/>"));
  // The direction selects the tag, so changing it rewrites <TOk/> as <TErr/>. The command set next
  // has no effect on the text.
  h.setDirection(E_DIR_REPLY_ERROR);
  h.setCommand(E_CMD_PROJECT_LOAD);  // a trigger stays a trigger
  EXPECT_EQ("<TErr/>", h.toString());
  h.setDirection(E_DIR_REPLY_OK);
  EXPECT_EQ("<TOk/>", h.toString());

  // Only clear() is shown to lead back from the trigger form to the attribute form with protocol
  // 0.
  h.clear();
  EXPECT_EQ(0, h.getProtocol());
  EXPECT_EQ("<TAVO/>", h.toString());
}

TEST(TavoHeaderTest, ProtocolAttribute) {
  struct Case {
    const char* value;
    int protocol;
  };
  // A value that is not a number, the empty one included, gives -1 without failing the parse. This
  // differs from a missing attribute, which gives 0.
  const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"x", -1}, {"", -1}};
  for (const Case& c : cases) {
    TavoHeader h;
    ASSERT_EQ(0, h.fromString(std::string(R"(<TAVO DIR="Request" PROTOCOL=")") + c.value + "\"/>"));
    EXPECT_EQ(c.protocol, h.getProtocol()) << c.value;
  }
}

TEST(TavoHeaderTest, EmptyHeaderAndClear) {
  TavoHeader h;
  EXPECT_EQ("<TAVO/>", h.toString());
  // An empty header still has the 7 characters of <TAVO/>.
  EXPECT_EQ(7u, h.size());
  EXPECT_EQ(E_DIR_UNKNOWN, h.getDirection());
  ASSERT_EQ(0, h.fromString("<TAVO />rest"));
  // After parsing, the size is the length as received, with the extra space, not the 7 that
  // writing it anew would give. It has to be, since the payload is located by it.
  EXPECT_EQ(8u, h.size());
  ASSERT_EQ(0, h.fromString(R"(<TAVO DIR="Request" CMD="Project_Load" X="1"/>)"));
  h.clear();
  EXPECT_EQ(E_CMD_ALL, h.getCommand());
  EXPECT_EQ(E_DIR_UNKNOWN, h.getDirection());
  EXPECT_FALSE(h.hasAttribute("X"));
  EXPECT_EQ(7u, h.size());
}

TEST(TavoHeaderTest, RefusesNamesTheGrammarCannotCarry) {
  TavoHeader h;
  // These names are empty or contain a space, a quote or a character with a meaning in the markup.
  // Each is refused with -1 and nothing is stored, so the written header stays parseable.
  for (const char* name : {"", "A B", "A=B", "A\"", "A'", "A<", "A>", "A&", "A/>"})
    EXPECT_EQ(-1, h.setAttribute(name, "v")) << name;
  EXPECT_EQ("<TAVO/>", h.toString());
  // A slash is allowed as long as no '>' comes with it; the parser accepts this same name.
  EXPECT_EQ(0, h.setAttribute("STATE_TCP/IP", "online"));
}

TEST(TavoHeaderTest, EveryCommandRoundTrips) {
  std::set<std::string> texts;
  for (size_t i = 0; i < tavo::commandCount(); ++i) {
    const tavo::CommandInfo& row = tavo::commandTable()[i];
    // Texts must be unique, because a command is found again by its text; with a duplicate, one of
    // the two would come back as the other.
    EXPECT_TRUE(texts.insert(row.text).second) << "duplicate text " << row.text;
    TavoHeader h;
    h.setDirection(E_DIR_REQUEST);
    h.setCommand(row.cmd);
    // One payload byte, so the header's size must be the vector's size minus 1 after writing.
    std::vector<uint8_t> data = bytes("x");
    h.toVector(data);
    TavoHeader back;
    ASSERT_EQ(0, back.fromVector(data)) << row.enumName;
    EXPECT_EQ(row.cmd, back.getCommand()) << row.enumName;
    EXPECT_EQ(data.size() - 1, back.size());
    EXPECT_STREQ(row.text, TavoHeader::commandText(row.cmd));
    EXPECT_EQ(row.cmd, TavoHeader::commandFromText(row.text));
  }
  // Duplicates are reported above, so this is also the number of table rows. Adding or removing a
  // command means changing it.
  EXPECT_EQ(178u, texts.size());
  EXPECT_EQ(nullptr, TavoHeader::commandText(E_CMD_ALL));
}

TEST(TavoHeaderTest, FixedCommandTexts) {
  // The round trip takes its texts from the table itself and would not notice a renamed one. These
  // literals do, and several cannot be derived from the enum name, as with
  // E_CMD_RESET_DO_NET_RESET and "Device_NetReset".
  struct Case {
    EnumMsgCmd cmd;
    const char* text;
  };
  const Case cases[] = {
      {E_CMD_RESET_DO_NET_RESET, "Device_NetReset"},
      {E_CMD_RESET_DO_FACTORY_RESET, "Device_FactoryReset"},
      {E_CMD_REBOOT, "Device_Reboot"},
      {E_CMD_TRIGGER, "Device_Trigger"},
      {E_CMD_DEVICE_ACQUISITION, "Device_Acquisition"},
      {E_CMD_DEVICE_DISCONNECTED, "Device_Disconnected"},
      {E_CMD_PROJECT_LOAD, "Project_Load"},
      {E_CMD_PROJECT_SAVE, "Project_Save"},
      {E_CMD_PROJECT_GET_CAM_IMAGE, "Project_GetCameraImage"},
      {E_CMD_PROJECT_GET_NAME, "Project_GetName"},
      {E_CMD_PROJECT_CHANGED, "Project_Changed"},
      {E_CMD_TEACH_PLUS_START, "TeachPlus_Start"},
      {E_CMD_TEACH_PLUS_CANCEL, "TeachPlus_Cancel"},
      {E_CMD_VISUALIZATION_SAVE_USER_IMAGE, "Visu_Save_User_Image"},
      {E_CMD_VISUALIZATION_GET_USER_IMAGE, "Visu_Get_User_Image"},
      {E_CMD_VISUALIZATION_DELETE_USER_IMAGE, "Visu_Delete_User_Image"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.text, TavoHeader::commandText(c.cmd));
}

// Collects the table's commands for which the given predicate holds. Values without a row are
// never visited, so they need the separate test below. The parameter is a plain function pointer,
// which takes static functions and lambdas without captures.
std::set<EnumMsgCmd> commandsWhere(bool (*table)(EnumMsgCmd)) {
  std::set<EnumMsgCmd> out;
  for (size_t i = 0; i < tavo::commandCount(); ++i)
    if (table(tavo::commandTable()[i].cmd))
      out.insert(tavo::commandTable()[i].cmd);
  return out;
}

TEST(TavoHeaderTest, ValuesOutsideTheTableAreDenied) {
  // Numbers with no table row must get the strictest answer: no interface accepts them and write
  // access is demanded. A lookup that fails therefore cannot open a command to anyone.
  for (int32_t v : {0, 0x102A, 0x2040, 0x6000, 0xB000, 0xFFFF, -1}) {
    const EnumMsgCmd cmd = static_cast<EnumMsgCmd>(v);
    EXPECT_FALSE(TavoHeader::useForTCP(cmd)) << v;
    EXPECT_FALSE(TavoHeader::useForUDP(cmd)) << v;
    EXPECT_FALSE(TavoHeader::useForUart(cmd)) << v;
    EXPECT_TRUE(TavoHeader::requiresWriteAccess(cmd)) << v;
    EXPECT_FALSE(TavoHeader::causeBusy(cmd)) << v;
  }
}

TEST(TavoHeaderTest, InternalCommandsReachNoInterface) {
  // These commands must be refused by all three interfaces. The list is completed by two numeric
  // ranges below, both with inclusive ends.
  std::vector<EnumMsgCmd> internal = {
      E_CMD_UNKNOWN,           E_CMD_HELLO_SE,           E_CMD_FIRMWARE_INFO_TO_GPP_SE,
      E_CMD_STATE_SET_SE,      E_CMD_PRINT_DEBUG_MSG_SE, E_CMD_DEVICE_DISCONNECTED,
      E_CMD_RUNENGINE_STOP,    E_CMD_PROJECT_INIT_DSP_SE, E_CMD_PROJECT_LOAD_DSP,
      E_CMD_PROJECT_CHANGED,   E_CMD_TEACH_PLUS_START_SE, E_CMD_TEACH_PLUS_SAVE_PCL_SE,
      E_CMD_TEACH_PLUS_SAVE_IMAGE_SE, E_CMD_TEACH_PLUS_SEND_STATE_SE,
      E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE,
  };
  for (int32_t v = 0x4000; v <= 0x4013; ++v)  // process data, all but the debug request
    internal.push_back(static_cast<EnumMsgCmd>(v));
  for (int32_t v = 0xA000; v <= 0xA008; ++v)
    internal.push_back(static_cast<EnumMsgCmd>(v));
  for (EnumMsgCmd cmd : internal) {
    EXPECT_FALSE(TavoHeader::useForTCP(cmd)) << name(cmd);
    EXPECT_FALSE(TavoHeader::useForUDP(cmd)) << name(cmd);
    EXPECT_FALSE(TavoHeader::useForUart(cmd)) << name(cmd);
  }
}

TEST(TavoHeaderTest, OnlyTheReadOnlyListNeedsNoWriteAccess) {
  const std::set<EnumMsgCmd> readOnly = {
      E_CMD_FIRMWARE_GET_INFO,       E_CMD_NETWORK_GET_STATE,       E_CMD_STATE_GET,
      E_CMD_SCAN_ORLAXA,             E_CMD_SCAN_ORLAXA_GENERIC,     E_CMD_OPTIC_TYPE,
      E_CMD_PROJECT_GET,             E_CMD_PROJECT_GET_NODE,        E_CMD_PROJECT_GET_SUBTREE,
      E_CMD_PROJECT_GET_IMAGE,       E_CMD_PROJECT_GET_CAM_IMAGE,   E_CMD_PROJECT_GET_GEO_POLYGON,
      E_CMD_PROJECT_GET_NAME,        E_CMD_PRODUCTION_FL_READ,      E_CMD_PRODUCTION_FL_GETSERIAL,
      E_CMD_PRODUCTION_FL_ISZERO,    E_CMD_PRODUCTION_FL_GETFW,     E_CMD_PRODUCTION_GET_TEMPERATURE,
      E_CMD_PROCESS_DATA_DEBUG,      E_CMD_IDENTIFICATION_GET,      E_CMD_CONFIGURATION_GET,
      E_CMD_ENVIRONMENT_GET,         E_CMD_ENVIRONMENT_GET_BROADCAST, E_CMD_TEACH_PLUS_GET_FILE,
      E_CMD_TEACH_PLUS_LIMIT,        E_CMD_TEACH_PLUS_STATE,
  };
  // The predicate is negated, so this gathers the commands open to a client without write access.
  const std::set<EnumMsgCmd> noWrite =
      commandsWhere([](EnumMsgCmd c) { return !TavoHeader::requiresWriteAccess(c); });
  // Equality works both ways: a command that newly needs no write access fails here until it is
  // listed, and so does a listed one that starts to need it.
  EXPECT_EQ(readOnly, noWrite);
}

TEST(TavoHeaderTest, UdpTakesOnlyDiscoveryBroadcastAndShortCommands) {
  const std::set<EnumMsgCmd> udp = {
      E_CMD_FIRMWARE_GET_INFO, E_CMD_NETWORK_GET_STATE, E_CMD_REBOOT,
      E_CMD_STATE_GET,         E_CMD_SCAN_ORLAXA,       E_CMD_SCAN_ORLAXA_GENERIC,
      E_CMD_SET_NETWORK,       E_CMD_TRIGGER,           E_CMD_CONFIGURATION_SET_BROADCAST,
      E_CMD_ENVIRONMENT_GET_BROADCAST,
  };
  // The whole set is compared, so enabling UDP for one more command in the table also requires an
  // entry here.
  EXPECT_EQ(udp, commandsWhere(&TavoHeader::useForUDP));
  // Their replies carry a separate header buffer, which UDP does not send.
  for (EnumMsgCmd cmd : {E_CMD_PROJECT_GET, E_CMD_PROJECT_GET_SUBTREE, E_CMD_PROJECT_GET_IMAGE,
                         E_CMD_PROJECT_GET_CAM_IMAGE, E_CMD_PROCESS_DATA_DEBUG})
    EXPECT_FALSE(TavoHeader::useForUDP(cmd)) << name(cmd);
}

TEST(TavoHeaderTest, BusyCommandsReplaceOrTeachTheProject) {
  const std::set<EnumMsgCmd> busy = {
      E_CMD_FIRMWARE_UPDATE,         E_CMD_PROJECT_LOAD,
      E_CMD_PROJECT_SAVE,            E_CMD_PROJECT_SET,
      E_CMD_PROJECT_CLEAR,           E_CMD_PROJECT_CREATE_DEFAULT_TREE,
      E_CMD_PROJECT_LOAD_DSP,        E_CMD_PROJECT_TEACH_THRESHOLD,
      E_CMD_PROJECT_OCR_TRAIN_LINE,  E_CMD_PROJECT_OCR_TRAIN_SINGLE_CHAR,
      E_CMD_PROJECT_OCR_EASY_TEACH,  E_CMD_PROJECT_TEACH_WHITE_BALANCE,
      E_CMD_PROJECT_TEACH_PATTERN_MATCH_PCL, E_CMD_PRODUCTION_TEACH_WHITE_BALANCE,
  };
  // As with the lists above, a command missing from either side makes this fail.
  EXPECT_EQ(busy, commandsWhere(&TavoHeader::causeBusy));
  EXPECT_FALSE(TavoHeader::causeBusy(E_CMD_PROJECT_INIT_DSP_SE));
}

// docs/protocol.md carries the command table for users; it must not drift.
TEST(TavoHeaderTest, DocsCarryTheCommandTable) {
  std::string path = __FILE__;
  // Cuts the source path at the last "tests/platform/tavo/" to get the project root. If the
  // compiler was given a relative path, the result is relative as well and the test depends on the
  // directory it runs in.
  path = path.substr(0, path.rfind("tests/platform/tavo/")) + "docs/protocol.md";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream docs;
  docs << in.rdbuf();
  const std::string text = docs.str();
  auto yes = [](bool b) { return b ? "yes" : "no"; };
  size_t rows = 0;
  for (size_t i = 0; i < tavo::commandCount(); ++i) {
    const tavo::CommandInfo& r = tavo::commandTable()[i];
    // Room for "0x", four digits and the terminator, 7 bytes in all. A command value above 0xFFFF
    // would need a larger buffer.
    char value[8];
    std::snprintf(value, sizeof value, "0x%04X", static_cast<unsigned>(r.cmd));
    // Builds the complete table row, from the first bar to the line break. Spacing, backquotes and
    // the order of the five yes/no columns must match the document exactly.
    const std::string line = std::string("| ") + value + " | `" + r.enumName + "` | `" + r.text +
                             "` | " + yes(TavoHeader::useForTCP(r.cmd)) + " | " +
                             yes(TavoHeader::useForUDP(r.cmd)) + " | " +
                             yes(TavoHeader::useForUart(r.cmd)) + " | " +
                             yes(TavoHeader::requiresWriteAccess(r.cmd)) + " | " +
                             yes(TavoHeader::causeBusy(r.cmd)) + " |\n";
    EXPECT_NE(std::string::npos, text.find(line)) << "missing or different: " << line;
    ++rows;
  }
  // The loop above finds rows that are absent or differ, but not surplus ones. Counting the rows
  // that name a command closes that gap: a row left behind for a removed command makes the two
  // numbers differ.
  size_t lines = 0;
  for (size_t p = text.find(" | `E_CMD_"); p != std::string::npos; p = text.find(" | `E_CMD_", p + 1))
    ++lines;
  EXPECT_EQ(rows, lines) << "docs list commands the table does not have";
}

}  // namespace
