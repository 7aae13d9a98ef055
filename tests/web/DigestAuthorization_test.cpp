/*
 * Runs bParseDigestAuthorization over header texts and compares the parsed fields with the
 * expected ones. The first table holds headers that must parse, the second ones that must be
 * refused as a whole. Results come back through a DigestCredentials, which is declared anew for
 * each header so that no field carries over from the one before.
 */
#include "web/DigestAuthorization.h"

#include <gtest/gtest.h>

#include <string>

TEST(DigestAuthorization, ReadsTheFieldsOfWhatClientsSend) {
  // An empty expected algorithm stands for a header that names none. Values are compared as text
  // after unescaping: nc stays "1" without padding, and a\"b comes out as a"b.
  const struct {
    const char* header;
    const char* username;
    const char* uri;
    const char* nc;
    const char* algorithm;
  } cases[] = {
      // curl --digest
      {"Digest username=\"admin\", realm=\"Glimmerbox\", nonce=\"n1\", uri=\"/projects.htm\", "
       "cnonce=\"c\", nc=00000001, qop=auth, response=\"r\"",
       "admin", "/projects.htm", "00000001", ""},
      // Chromium: the algorithm and an opaque that is not ours
      {"Digest username=\"root\", realm=\"Glimmerbox\", nonce=\"n1\", uri=\"/a?b=1,2\", "
       "algorithm=MD5, response=\"r\", opaque=\"x\", qop=auth, nc=00000002, cnonce=\"c\"",
       "root", "/a?b=1,2", "00000002", "MD5"},
      // scheme and names in any case, escapes, no blanks, empty list elements
      {"digest USERNAME=\"a\\\"b\",uri=\"/x\",,nc=1 , ", "a\"b", "/x", "1", ""},
  };
  for (const auto& c : cases) {
    DigestCredentials got;
    // A header that does not parse ends the test here, since its fields would mean nothing.
    ASSERT_TRUE(bParseDigestAuthorization(c.header, got)) << c.header;
    EXPECT_EQ(got.username, c.username);
    EXPECT_EQ(got.uri, c.uri);
    EXPECT_EQ(got.nc, c.nc);
    EXPECT_EQ(got.algorithm, c.algorithm);
  }
}

TEST(DigestAuthorization, RefusesWhatIsNoWholeDigestHeader) {
  const char* cases[] = {
      "",
      "Basic YWRtaW46cW9yZWI=",
      "Digest",
      "Digest ",
      "Digestusername=\"a\"",
      "Digest username=\"a\", username=\"b\"",  // a second user must not hide behind the first
      "Digest username=\"a",                     // unterminated
      "Digest username=\"a\\",
      "Digest username",
      "Digest username=",
      "Digest =\"a\"",
      "Digest username=\"a\" uri=\"/\"",  // no comma
      "Digest username=\"a\r\nX: y\"",
  };
  for (const char* header : cases) {
    DigestCredentials got;
    EXPECT_FALSE(bParseDigestAuthorization(header, got)) << header;
  }
  // Has the same shape as a short header, but is 17 + 5000 + 1 = 5018 characters long, so it is
  // the length that gets it refused.
  DigestCredentials got;
  EXPECT_FALSE(bParseDigestAuthorization("Digest username=\"" + std::string(5000, 'a') + "\"", got));
  // The length is given because the text holds a NUL: 17 characters up to the opening quote, three
  // of value, one closing quote. Without it the string would end after the a and only repeat the
  // unterminated case.
  const std::string nul("Digest username=\"a\0b\"", 21);
  EXPECT_FALSE(bParseDigestAuthorization(nul, got));
}
