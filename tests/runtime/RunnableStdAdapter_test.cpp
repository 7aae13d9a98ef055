#include "runtime/RunnableStdAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ProbeRunnable.h"
#include "runtime/RunningThread.h"

namespace {

// The adapter runs on the test's own thread here: its logic needs no thread.

TEST(RunnableStdAdapter, StopDuringSetupSkipsLoopButRunsDone) {
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onSetup = [](ProbeRunnable& w) { w.stopThis(); };
  RunnableStdAdapter adapter(worker);
  adapter();
  EXPECT_EQ(worker->setups, 1);
  EXPECT_EQ(worker->loops, 0);
  EXPECT_EQ(worker->dones, 1);
  EXPECT_EQ(worker->closes, 1);
}

TEST(RunnableStdAdapter, StopFromLoopEndsAfterThatCall) {
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [](ProbeRunnable& w) {
    if (w.loops == 3) w.stopThis();
  };
  RunnableStdAdapter adapter(worker);
  adapter();
  EXPECT_EQ(worker->loops, 3);
  EXPECT_EQ(worker->dones, 1);
}

TEST(RunnableStdAdapter, ReleaseDropsTheWorkerAndItsOwner) {
  auto worker = std::make_shared<ProbeRunnable>(E_THREAD_COMMAND);
  std::weak_ptr<ProbeRunnable> watch = worker;
  {
    RunnableStdAdapter adapter(worker);
    EXPECT_EQ(adapter.getId(), E_THREAD_COMMAND);
    adapter.releaseRunnable();
    EXPECT_EQ(adapter.getId(), E_THREAD_UNKNOWN);
  }
  worker->stopThis();  // the adapter is gone: must not call into it
  EXPECT_EQ(worker->closes, 0);
  worker.reset();
  EXPECT_TRUE(watch.expired());
}

struct Thrower {
  std::function<void()> raise;
  const char* stderrText;
};

class RunnableStdAdapterEscape : public testing::TestWithParam<Thrower> {};

TEST_P(RunnableStdAdapterEscape, ReportsOnStderrAndThrowsOn) {
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [this](ProbeRunnable&) { GetParam().raise(); };
  RunnableStdAdapter adapter(worker);
  testing::internal::CaptureStderr();
  bool thrown = false;
  try {
    adapter();
  } catch (...) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().stderrText);
  EXPECT_EQ(worker->dones, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnableStdAdapterEscape,
    testing::Values(
        Thrower{[] { throw std::runtime_error("disk gone"); },
                "ERROR: Unhandled exception in RunnableStdAdapter e.what(): disk gone\n"},
        Thrower{[] { throw 42; }, "ERROR: Unhandled unknown exception in RunnableStdAdapter\n"}));

TEST(RunnableStdAdapterDeathTest, ExceptionOnWorkerThreadEndsProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto worker = std::make_shared<ProbeRunnable>();
        worker->onLoop = [](ProbeRunnable&) { throw std::logic_error("bad state"); };
        RunningThread thread(worker, 0);
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      "Unhandled exception in RunnableStdAdapter e.what\\(\\): bad state");
}

}  // namespace
