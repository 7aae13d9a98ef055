#include "runtime/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// Each case runs in a child process: the flag is never cleared.
class Signals : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(Signals, SetTheFlagForGoodAndKeepTheProcess) {
  int sig = GetParam();
  EXPECT_EXIT(
      {
        registerSignalHandler();
        if (signalReceived()) std::_Exit(1);
        std::raise(sig);
        std::raise(sig);  // the handler stays installed
        std::_Exit(signalReceived() && signalReceived() ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(CloseSignals, Signals, testing::Values(SIGINT, SIGTERM));

}  // namespace
