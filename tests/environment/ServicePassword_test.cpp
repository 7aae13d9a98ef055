/*
 * Checks that the service password matches only as a whole: case, length and each extra character
 * count.
 */
#include "environment/ServicePassword.h"

#include <gtest/gtest.h>

TEST(ServicePassword, OnlyTheExactTextIsAccepted) {
  EXPECT_TRUE(bIsServicePassword("brixtun5871"));
  for (const char* wrong : {"", "brixtun587", "brixtun58711", "Brixtun5871", "brixtun5871\n"}) {
    EXPECT_FALSE(bIsServicePassword(wrong)) << wrong;
  }
  // The explicit length keeps the zero byte in the string; a comparison of C strings would stop
  // there and accept it.
  EXPECT_FALSE(bIsServicePassword(std::string("brixtun5871\0", 12)));
}
