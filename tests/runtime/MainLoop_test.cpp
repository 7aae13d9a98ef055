#include "runtime/MainLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

#include "runtime/ProcessClose.h"

namespace {

using namespace std::chrono_literals;

// A process in which each sleep of the loop moves a fake clock.
struct FakeProcess {
  MainLoop::Clock::time_point clock{};
  std::chrono::microseconds overshoot{1000};  // a real 1 s sleep always takes a little longer
  int sleeps = 0;
  int syncs = 0;
  int signalFromSleep = -1;                  // signalReceived() true once this many sleeps are done
  std::function<void(int)> duringSleep;      // called with the number of the sleep (1 = first)

  MainLoop::Hooks hooks() {
    return MainLoop::Hooks{
        [this] { return signalFromSleep >= 0 && sleeps >= signalFromSleep; },
        [this](int64_t us) {
          EXPECT_EQ(us, 1000000);
          ++sleeps;
          clock += std::chrono::microseconds(us) + overshoot;
          if (duringSleep) duringSleep(sleeps);
          ASSERT_LT(sleeps, 50) << "the loop does not end";
        },
        [this] { return clock; },
        [this] { ++syncs; }};
  }

  std::string run() {
    testing::internal::CaptureStdout();
    MainLoop(hooks()).run();
    return testing::internal::GetCapturedStdout();
  }
};

class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    g_u32SecondsToClose = 0;
    bDoReboot = false;
    g_oExitLogs.take();
  }
};

struct Timing {
  std::chrono::microseconds overshoot;
  int sleeps;
};

class MainLoopTiming : public MainLoopTest, public testing::WithParamInterface<Timing> {};

// The deadline is one second after the pass that saw the request; equal is not later.
TEST_P(MainLoopTiming, SignalClosesAfterTheDeadlineHasPassed) {
  FakeProcess process;
  process.overshoot = GetParam().overshoot;
  process.signalFromSleep = 0;
  EXPECT_EQ(process.run(), "Close event detected - closing soon.\nOmbrel going down in 1 sec.\n");
  EXPECT_EQ(process.sleeps, GetParam().sleeps);
  EXPECT_EQ(process.syncs, 1);
  EXPECT_EQ(g_oExitLogs.take(), std::list<std::string>{"Close event detected"});
  EXPECT_FALSE(bDoReboot);
}

INSTANTIATE_TEST_SUITE_P(Table, MainLoopTiming,
                         testing::Values(Timing{1000us, 2}, Timing{0us, 3}));

TEST_F(MainLoopTest, WaitsUntilAskedAndSignalDuringCountdownAddsNoReason) {
  FakeProcess process;
  process.signalFromSleep = 5;  // seen first on the pass after the countdown started
  process.duringSleep = [](int n) {
    if (n == 5) requestProcessClose("Reset with reboot", true);
  };
  EXPECT_EQ(process.run(), "Ombrel going down in 1 sec.\n");
  EXPECT_EQ(process.sleeps, 6);
  EXPECT_EQ(g_oExitLogs.take(), std::list<std::string>{"Reset with reboot"});
  EXPECT_TRUE(bDoReboot);
}

TEST_F(MainLoopTest, RequestDuringSignalCountdownAddsItsReasonWithoutMovingTheDeadline) {
  FakeProcess process;
  process.signalFromSleep = 0;
  process.duringSleep = [](int n) {
    if (n == 2) {
      requestProcessClose("Reboot command", true);
      g_u32SecondsToClose = 5;  // a later value does not move the deadline either
    }
  };
  EXPECT_EQ(process.run(), "Close event detected - closing soon.\nOmbrel going down in 1 sec.\n");
  EXPECT_EQ(process.sleeps, 2);
  EXPECT_EQ(g_oExitLogs.take(),
            (std::list<std::string>{"Close event detected", "Reboot command"}));
  EXPECT_TRUE(bDoReboot);
}

TEST_F(MainLoopTest, SignalSeenOnEveryPassCountsOnce) {
  FakeProcess process;
  process.signalFromSleep = 0;  // stays true on every pass: two signals, one flag
  process.overshoot = 0us;      // three passes see it
  process.run();
  EXPECT_EQ(g_oExitLogs.take(), std::list<std::string>{"Close event detected"});
}

}  // namespace
