/*
 * Checks the value nodes of the tree: how a candidate is judged against minimum, maximum and step,
 * and how the stored value becomes text. Judging and storing are separate, so a node accepts an
 * out-of-range value and reports it through bInRange.
 */
#include "platform/idata/IDataBasic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"

namespace {

TEST(IDataBasicInt, ValidateGivesTheMissedSide) {
  IDataBasicInt node("n");
  node.setMinimum(-5);
  node.setMaximum(10);
  EXPECT_EQ(node.validate(-5), 0);
  EXPECT_EQ(node.validate(10), 0);
  EXPECT_EQ(node.validate(-6), IDataBasicInt::kBelowMinimum);
  EXPECT_EQ(node.validate(11), IDataBasicInt::kAboveMaximum);
  node.setValue(11);
  EXPECT_FALSE(node.bInRange());
  EXPECT_EQ(node.oValueAsText(), "11");
}

TEST(IDataBasicDouble, ValidateCorrectsOntoTheStepGrid) {
  IDataBasicDouble node("d");
  node.setMinimum(1.0);
  node.setMaximum(2.0);
  node.setStep(0.25);
  // The grid is counted from the minimum: 1.3 lies 0.3 above 1.0, the nearest multiple of 0.25 is
  // 0.25, so 1.25 comes back. Candidates outside the range are reported by side and returned
  // unchanged.
  struct Case {
    double candidate;
    int result;
    double corrected;
  } cases[] = {
      {1.5, 0, 1.5}, {1.3, IDataBasicDouble::kCorrected, 1.25}, {0.5, 1, 0.5}, {2.5, 2, 2.5},
  };
  for (const Case& c : cases) {
    double corrected = -1;
    EXPECT_EQ(node.validate(c.candidate, &corrected), c.result) << c.candidate;
    EXPECT_DOUBLE_EQ(corrected, c.corrected) << c.candidate;
  }
  double corrected = 0;
  // NaN compares false with both limits, so plain comparisons would let it through; one of the two
  // range bits must be set.
  EXPECT_NE(node.validate(std::nan(""), &corrected) & 3, 0);
}

TEST(IDataBasicDouble, WithoutMinimumTheGridStartsAtZero) {
  IDataBasicDouble node("d");
  node.setStep(0.5);
  double corrected = 0;
  // 1.2 is 2.4 steps of 0.5, which rounds to 2 steps, or 1.0.
  EXPECT_EQ(node.validate(1.2, &corrected), IDataBasicDouble::kCorrected);
  EXPECT_DOUBLE_EQ(corrected, 1.0);
}

TEST(IDataBasicEnum, NamesItsValueAndChecksTheRange) {
  IDataBasicEnum node("e", {{3, "Three"}, {7, "Seven"}});
  // Without an explicit value the node starts at its first entry.
  EXPECT_EQ(node.value(), 3);
  EXPECT_EQ(node.oValueAsText(), "Three");
  EXPECT_EQ(node.eCheckRange(7), 0);
  EXPECT_NE(node.eCheckRange(5), 0);
  node.setValue(5);
  EXPECT_EQ(node.oValueAsText(), "");
  EXPECT_FALSE(node.bInRange());
}

TEST(IDataBasicStringAndBool, HoldTheirValues) {
  IDataBasicString text("s");
  text.assign("");
  EXPECT_EQ(text.oValueAsText(), "");
  text.assign("abc");
  EXPECT_EQ(text.value(), "abc");
  IDataBasicBool flag("b", E_IO_TYPE_RESULT, true);
  EXPECT_TRUE(flag.bInRange());
  EXPECT_EQ(flag.oValueAsText(), "1");
}

}  // namespace
