/*
 * Checks that a slot image stores its words lowest byte first and ignores those past its end, and
 * that the shared globals return the whole image last set.
 */
#include "platform/idata/ProcessGlobals.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessGlobals, TheSlotImageIsCopiedWhole) {
  st_slot image;
  image.setWord(1, 1);
  image.setWord(2, 0xA5A5A5A5);
  image.setWord(st_slot::kSize / 4, 9);  // past the end: ignored
  EXPECT_EQ(image.word(1), 1u);
  EXPECT_EQ(image.word(2), 0xA5A5A5A5u);
  EXPECT_EQ(image.word(st_slot::kSize / 4), 0u);
  EXPECT_EQ(image.bytes[4], 1);
  globals().setSlot(image);
  EXPECT_TRUE(globals().slot() == image);
  globals().setSlot(st_slot());
  EXPECT_TRUE(globals().slot() != image);
}

}  // namespace
