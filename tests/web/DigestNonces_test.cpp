#include "web/DigestNonces.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using Use = DigestNonces::Use;

TEST(DigestNonces, EachRequestCountIsTakenOnceAndOnlyGrowing) {
  DigestNonces nonces(300, 8);
  const std::string nonce = nonces.issue(1000);
  const struct {
    uint32_t nc;
    int64_t at;
    Use use;
  } steps[] = {
      {1, 1000, Use::Fresh}, {1, 1001, Use::Stale},  // the same header again
      {2, 1001, Use::Fresh}, {5, 1002, Use::Fresh},  // counts may skip
      {3, 1002, Use::Stale}, {5, 1003, Use::Stale},
      {6, 1299, Use::Fresh}, {7, 1300, Use::Stale},  // the lifetime ends
      {8, 999, Use::Stale},                          // issued after "now"
  };
  for (const auto& s : steps) EXPECT_EQ(nonces.use(nonce, s.nc, s.at), s.use) << s.nc << "@" << s.at;
}

TEST(DigestNonces, OnlyTheProcessOwnNoncesAreTaken) {
  DigestNonces nonces;
  DigestNonces other;
  std::string nonce = nonces.issue(10);
  EXPECT_EQ(nonces.use(other.issue(10), 1, 10), Use::Foreign);
  std::string longer = nonce + "0";
  EXPECT_EQ(nonces.use(longer, 1, 10), Use::Foreign);
  EXPECT_EQ(nonces.use(nonce.substr(1), 1, 10), Use::Foreign);
  EXPECT_EQ(nonces.use("", 1, 10), Use::Foreign);
  // An older issue time under the same MAC: the time is covered by it.
  std::string earlier = nonce;
  earlier[15] = earlier[15] == '0' ? '1' : '0';
  EXPECT_EQ(nonces.use(earlier, 1, 10), Use::Foreign);
  std::string upper = nonce;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != nonce) {
    EXPECT_EQ(nonces.use(upper, 1, 10), Use::Foreign);
  }
  EXPECT_EQ(nonces.use(nonce, 1, 10), Use::Fresh);
}

TEST(DigestNonces, ANonceThatLeftTheTableIsNeverTakenAgain) {
  DigestNonces nonces(300, 2);
  const std::string first = nonces.issue(0);
  const std::string unused = nonces.issue(0);
  const std::string second = nonces.issue(0);
  const std::string third = nonces.issue(0);
  EXPECT_EQ(nonces.use(first, 1, 1), Use::Fresh);
  EXPECT_EQ(nonces.use(second, 1, 1), Use::Fresh);
  EXPECT_EQ(nonces.use(third, 1, 1), Use::Fresh);  // pushes the first out
  // A header of the first, seen on the wire, would otherwise start it anew.
  EXPECT_EQ(nonces.use(first, 1, 2), Use::Stale);
  EXPECT_EQ(nonces.use(first, 9, 2), Use::Stale);
  EXPECT_EQ(nonces.use(unused, 1, 2), Use::Stale);
  EXPECT_EQ(nonces.use(second, 2, 2), Use::Fresh);
  EXPECT_EQ(nonces.use(third, 2, 2), Use::Fresh);
}
