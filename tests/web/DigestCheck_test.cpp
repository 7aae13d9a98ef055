/*
 * Checks verifyDigest and bDigestUriNamesRequest, the first with responses computed here the way a
 * client computes them. signedBy builds complete credentials from a password, and the tests then
 * alter single fields, so that each row differs from a valid request in one respect. The rows of
 * the first test share one DigestNonces, whose record of used counts makes their order matter.
 */
#include "web/DigestCheck.h"

#include <civetweb.h>
#include <gtest/gtest.h>

#include <string>

#include "web/DigestNonces.h"

namespace {

const std::string kRealm = "Glimmerbox";

// mg_md5 joins its string arguments up to the closing null and writes 32 hex digits and a
// terminator, hence the 33 bytes.
std::string md5(const std::string& text) {
  char out[33];
  mg_md5(out, text.c_str(), nullptr);
  return out;
}

// The stored form of the login, MD5 of user:realm:password. kRealm must stay defined above it, as
// both are initialised in the order of their definitions.
const std::string kHa1 = md5("admin:" + kRealm + ":qoreb");

// What a client that knows `password` sends for `method` and `uri`.
DigestCredentials signedBy(const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri,
                           const std::string& nc = "00000001") {
  DigestCredentials c;
  c.username = "admin";
  c.realm = kRealm;
  c.nonce = nonce;
  c.uri = uri;
  c.qop = "auth";
  c.nc = nc;
  c.cnonce = "0a4f113b";
  // Computed from the password passed in, not taken from kHa1, so a wrong password yields
  // credentials that differ only in the response.
  const std::string ha1 = md5("admin:" + kRealm + ":" + password);
  c.response = md5(ha1 + ":" + nonce + ":" + nc + ":" + c.cnonce + ":auth:" + md5(method + ":" + uri));
  return c;
}

}  // namespace

TEST(DigestCheck, OnlyARightFreshResponseForThisRequestPasses) {
  DigestNonces nonces(300);
  const std::string nonce = nonces.issue(0);
  const DigestCredentials right = signedBy("qoreb", nonce, "POST", "/password.set");
  // Count 1 is spent by the first row, so this one needs count 2 to be fresh.
  DigestCredentials upper = signedBy("qoreb", nonce, "POST", "/password.set", "00000002");
  for (char& c : upper.response) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Count 9 is above every count used with this nonce, so the refusal cannot come from a spent
  // count. The field is changed after signing, which leaves the response itself correct.
  DigestCredentials otherRealm = signedBy("qoreb", nonce, "POST", "/password.set", "00000009");
  otherRealm.realm = "Other";
  DigestCredentials noQop = signedBy("qoreb", nonce, "POST", "/password.set", "00000009");
  noQop.qop = "";
  DigestCredentials sha = signedBy("qoreb", nonce, "POST", "/password.set", "00000009");
  sha.algorithm = "SHA-256";
  // Signed with the one-digit count, so the digest matches and only the form of the count is
  // wrong.
  DigestCredentials shortCount = signedBy("qoreb", nonce, "POST", "/password.set", "9");
  DigestCredentials zeroCount = signedBy("qoreb", nonce, "POST", "/password.set", "00000000");
  const struct {
    const char* what;
    DigestCredentials credentials;
    const char* method;
    int64_t at;
    DigestVerdict verdict;
  } cases[] = {
      {"right", right, "POST", 1, DigestVerdict::Passed},
      {"replayed", right, "POST", 2, DigestVerdict::Stale},
      {"upper-case hex", upper, "POST", 2, DigestVerdict::Passed},
      {"wrong password", signedBy("wrong", nonce, "POST", "/password.set", "00000003"), "POST", 2,
       DigestVerdict::Refused},
      {"other method", signedBy("qoreb", nonce, "GET", "/password.set", "00000004"), "POST", 2,
       DigestVerdict::Refused},
      {"other realm", otherRealm, "POST", 2, DigestVerdict::Refused},
      {"no qop", noQop, "POST", 2, DigestVerdict::Refused},
      {"other algorithm", sha, "POST", 2, DigestVerdict::Refused},
      {"short count", shortCount, "POST", 2, DigestVerdict::Refused},
      {"zero count", zeroCount, "POST", 2, DigestVerdict::Refused},
      {"expired", signedBy("qoreb", nonce, "POST", "/password.set", "00000005"), "POST", 300,
       DigestVerdict::Stale},
      {"not our nonce", signedBy("qoreb", DigestNonces().issue(0), "POST", "/password.set"), "POST",
       2, DigestVerdict::Stale},
  };
  // The order of the rows counts: "right" uses up count 1 at time 1, which makes the same
  // credentials Stale at time 2. Expiry is reached at 300 exactly, the nonce being issued at 0
  // with a lifetime of 300. A right password with a spent, expired or foreign nonce gives Stale,
  // whereas the other failures give Refused.
  for (const auto& c : cases) {
    EXPECT_EQ(verifyDigest(c.credentials, c.method, kRealm, kHa1, nonces, c.at), c.verdict) << c.what;
  }
}

TEST(DigestCheck, TheHeaderUriMustNameTheRequest) {
  // The header's URI is percent-decoded before the comparison, and the query must match too,
  // present or absent on both sides. Repeated slashes are not merged. With %00 the decoded path
  // holds a NUL, and a comparison that stopped there would wrongly find /projects.htm.
  const struct {
    const char* digestUri;
    const char* requestUri;  // as the server decodes it
    const char* query;
    bool names;
  } cases[] = {
      {"/password.set", "/password.set", nullptr, true},
      {"/index.htm", "/password.set", nullptr, false},
      {"/projects.htm?x=1", "/projects.htm", "x=1", true},
      {"/projects.htm?x=2", "/projects.htm", "x=1", false},
      {"/projects.htm", "/projects.htm", "x=1", false},
      {"/projects.htm?x=1", "/projects.htm", nullptr, false},
      {"/a%20b.htm", "/a b.htm", nullptr, true},
      {"//projects.htm", "//projects.htm", nullptr, true},
      {"/projects.htm", "//projects.htm", nullptr, false},
      {"/projects.htm%00x", "/projects.htm", nullptr, false},
      {"", "/", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bDigestUriNamesRequest(c.digestUri, c.requestUri, c.query), c.names) << c.digestUri;
  }
  // Without a request URI there is nothing to name, so even "/" is refused.
  EXPECT_FALSE(bDigestUriNamesRequest("/", nullptr, nullptr));
}
