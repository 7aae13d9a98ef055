/*
 * Runs `maskSecrets` over a table of input and expected texts. The value of an attribute named
 * like a password becomes three asterisks, and so does VALUE when the NAME in the same element is
 * such a name. Other text has to come back unchanged.
 */
#include "MessageQueue/SecretMask.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretMask, HidesPasswordValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // VALUE may stand before or after the NAME that marks it. An empty password is masked too, and
  // the mask is three asterisks whatever the length of the value.
  const Case cases[] = {
      {"", ""},
      {"plain text, %s and = \"x\"", "plain text, %s and = \"x\""},
      {"<TAVO DIR=\"Request\" CMD=\"Device_Trigger\"/>abc", "<TAVO DIR=\"Request\" CMD=\"Device_Trigger\"/>abc"},
      {"<TAVO NAME=\"a\" VALUE=\"b\" PWD=\"secret\"/>", "<TAVO NAME=\"a\" VALUE=\"b\" PWD=\"***\"/>"},
      {"<TAVO NAME=\"ftp-passwd\" VALUE=\"lumvek\"/>", "<TAVO NAME=\"ftp-passwd\" VALUE=\"***\"/>"},
      {"<TAVO VALUE=\"qoreb\" NAME=\"web-passwd\"/>", "<TAVO VALUE=\"***\" NAME=\"web-passwd\"/>"},
      {"<TAVO NAME=\"Display_Password\" VALUE=\"5846\"/>", "<TAVO NAME=\"Display_Password\" VALUE=\"***\"/>"},
      {"<TAVO ftp-passwd=\"lumvek\" pwd=\"\"/>", "<TAVO ftp-passwd=\"***\" pwd=\"***\"/>"},
      // The password name of one element does not hide the value of the next.
      {"<a NAME=\"web-passwd\" VALUE=\"q\"/><b NAME=\"x\" VALUE=\"keep\"/>",
       "<a NAME=\"web-passwd\" VALUE=\"***\"/><b NAME=\"x\" VALUE=\"keep\"/>"},
      {"<TAVO PWD=\"unterminated", "<TAVO PWD=\"unterminated"},
      // Every quoting the header grammar accepts.
      {"<TAVO PWD='secret' NAME = 'web-passwd' VALUE = \"q\"/>",
       "<TAVO PWD='***' NAME = 'web-passwd' VALUE = \"***\"/>"},
      {"<env><var NAME=\"ftp-passwd\" VALUE=\"long secret value\"/></env>",
       "<env><var NAME=\"ftp-passwd\" VALUE=\"***\"/></env>"},
  };
  // All cases share this one assertion, so the input is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
}

}  // namespace
