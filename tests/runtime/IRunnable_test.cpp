/*
 * Checks, through ProbeRunnable, the name and id a worker derives from its thread id, and stopping
 * one that has no owner.
 */
#include "runtime/IRunnable.h"

#include <gtest/gtest.h>

#include "ProbeRunnable.h"

namespace {

struct NameCase {
  EnumThreadID id;
  const char* name;
};

class IRunnableName : public testing::TestWithParam<NameCase> {};

TEST_P(IRunnableName, IsThreadNameWithoutPrefix) {
  ProbeRunnable worker(GetParam().id);
  EXPECT_STREQ(worker.getName(), GetParam().name);
  EXPECT_EQ(worker.getId(), GetParam().id);
}

// The last row uses an id given as a plain number: 64 is named with offset +0, so generated names
// count from there.
INSTANTIATE_TEST_SUITE_P(Table, IRunnableName,
                         testing::Values(NameCase{E_THREAD_COMMAND, "COMMAND"},
                                         NameCase{E_THREAD_UNKNOWN, "UNKNOWN"},
                                         NameCase{E_THREAD_TCP_MULTI, "TCP_MULTI"},
                                         NameCase{E_THREAD_RTE_CMD_EXE, "RTE_CMD_EXE"},
                                         NameCase{static_cast<EnumThreadID>(64), "GENERATED (+0)"}));

TEST(IRunnable, StopThisWithoutOwnerDoesNothing) {
  // Nothing owns this worker, so stopThis must return without a close being counted.
  ProbeRunnable worker;
  worker.stopThis();
  EXPECT_EQ(worker.closes, 0);
}

}  // namespace
