/*
 * Tests the limits put on requests: the size bound chosen for a command, a byte budget that is
 * taken and given back, and the extra time granted for a payload. The bounds run as a
 * parameterized test, one run per `BoundCase`.
 */
#include "TCP/RequestBounds.h"

#include <gtest/gtest.h>

namespace {

struct BoundCase {
  EnumMsgCmd command;
  bool writeAccess;
  uint64_t bound;
};

class Bound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bound, OnlyProjectAndFileUploadsGetTheLargeBoundAndOnlyWhereTheyMayRun) {
  const BoundCase& c = GetParam();
  EXPECT_EQ(RequestBounds::u64BoundFor(c.command, c.writeAccess), c.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Bound,
    ::testing::Values(BoundCase{E_CMD_PROJECT_SET, true, RequestBounds::kLarge},
                      BoundCase{E_CMD_TEACH_PLUS_INSERT_FILE, true, RequestBounds::kLarge},
                      BoundCase{E_CMD_PROJECT_SET_BINARY, true, RequestBounds::kLarge},
                      BoundCase{E_CMD_PROJECT_SET, false, RequestBounds::kSmall},  // read-only port
                      BoundCase{E_CMD_STATE_GET, true, RequestBounds::kSmall},
                      BoundCase{E_CMD_PROJECT_GET, false, RequestBounds::kSmall},
                      BoundCase{E_CMD_ALL, true, RequestBounds::kSmall}));

TEST(Budget, RefusesWhatDoesNotFitAndTakesAgainOnceGivenBack) {
  RequestBounds::Budget budget(100);
  EXPECT_TRUE(budget.bTake(60));
  // 60 + 41 is more than 100, so nothing is taken, not even a part. 40 then fits, since the limit
  // itself may be reached.
  EXPECT_FALSE(budget.bTake(41));
  EXPECT_EQ(budget.u64Taken(), 60u);
  EXPECT_TRUE(budget.bTake(40));
  budget.vGive(60);
  EXPECT_TRUE(budget.bTake(60));
  budget.vGive(1000);  // never below zero
  EXPECT_EQ(budget.u64Taken(), 0u);
}

TEST(Deadline, GrowsByOneSecondPerStartedMiB) {
  // A started MiB counts in full: one byte earns a second, no bytes earn none, and `kLarge` earns
  // 64.
  EXPECT_EQ(RequestBounds::extraFor(0).count(), 0);
  EXPECT_EQ(RequestBounds::extraFor(1).count(), 1);
  EXPECT_EQ(RequestBounds::extraFor(RequestBounds::kLarge).count(), 64);
}

}  // namespace
