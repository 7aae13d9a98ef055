/*
 * Checks that base64 text decodes to the same bytes and that malformed text is refused, including
 * spaces, line breaks and misplaced padding.
 */
#include "platform/idata/IDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(IDataText, Base64RoundTripsEveryLengthAndByte) {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < 260; ++n) {
    const std::string text = base64_encode(bytes.data(), bytes.size());
    // The leftover byte shows that decoding replaces the old content, even for empty text.
    std::vector<uint8_t> back{42};
    ASSERT_TRUE(base64_decode(text, back)) << text;
    EXPECT_EQ(back, bytes) << text;
    bytes.push_back(static_cast<uint8_t>(255 - n * 7));
  }
  EXPECT_EQ(base64_encode(reinterpret_cast<const uint8_t*>("Man"), 3), "TWFu");
}

TEST(IDataText, Base64RefusesWhatItDoesNotWrite) {
  for (const char* text : {"A", "AB", "ABC", "AB=C", "A===", "AB==CDEF", "AB C", "AB\nC", "AB*="}) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(base64_decode(text, bytes)) << text;
  }
}

}  // namespace
