/*
 * Runs a worker through the adapter's setup, loop and done steps and checks how a stop, a release
 * or an escaping exception changes that sequence. All tests but the last call the adapter on the
 * test's own thread, so the counters are final when the call returns. An exception that escapes a
 * step becomes a line on stderr, an exit reason and a countdown of 1. The last two are
 * process-wide, so the tests that touch them reset them before and after.
 */
#include "runtime/RunnableStdAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "ProbeRunnable.h"
#include "runtime/ProcessClose.h"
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
  // The close event reaches the worker by way of the adapter, which is why the release test below
  // expects none once the adapter is gone.
  EXPECT_EQ(worker->closes, 1);
}

TEST(RunnableStdAdapter, StopFromLoopEndsAfterThatCall) {
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [](ProbeRunnable& w) {
    // The probe counts before it calls the hook, so the third call already sees 3 and is the last
    // one.
    if (w.loops == 3) w.stopThis();
  };
  RunnableStdAdapter adapter(worker);
  adapter();
  EXPECT_EQ(worker->loops, 3);
  EXPECT_EQ(worker->dones, 1);
}

TEST(RunnableStdAdapter, ReleaseDropsTheWorkerAndItsOwner) {
  auto worker = std::make_shared<ProbeRunnable>(E_THREAD_COMMAND);
  // Shows at the end whether the adapter still shared ownership: after worker.reset() no other
  // owner may be left.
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

// One way for a worker to fail, with the exact texts it must lead to. A function does the
// throwing, so a row can use any type, even an int that has no what().
struct Thrower {
  std::function<void()> raise;
  const char* stderrText;
  const char* exitReason;
};

// The process-close state a test leaves as it found it.
class ProcessCloseState : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    g_u32SecondsToClose.store(0);
    g_oExitLogs.take();
  }
};

class RunnableStdAdapterEscape : public ProcessCloseState,
                                 public testing::WithParamInterface<Thrower> {};

TEST_P(RunnableStdAdapterEscape, ReportsOnStderrAndClosesTheProcessInOrder) {
  auto worker = std::make_shared<ProbeRunnable>(E_THREAD_COMMAND);
  worker->onLoop = [this](ProbeRunnable&) { GetParam().raise(); };
  RunnableStdAdapter adapter(worker);
  testing::internal::CaptureStderr();
  // An exception that left the adapter on a real thread would end the process through
  // std::terminate, so it has to be caught inside.
  EXPECT_NO_THROW(adapter());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().stderrText);
  // A throw from loop() skips done() as well, unlike a stop, so cleanup placed in done() does not
  // run on this path.
  EXPECT_EQ(worker->dones, 0);
  EXPECT_EQ(g_u32SecondsToClose.load(), 1u);
  EXPECT_EQ(g_oExitLogs.take(), std::list<std::string>{GetParam().exitReason});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnableStdAdapterEscape,
    testing::Values(
        Thrower{[] { throw std::runtime_error("disk gone"); },
                "ERROR: Unhandled exception in RunnableStdAdapter e.what(): disk gone\n",
                "Unhandled exception in thread E_THREAD_COMMAND: disk gone"},
        Thrower{[] { throw std::bad_alloc(); },
                "ERROR: Unhandled exception in RunnableStdAdapter e.what(): std::bad_alloc\n",
                "Unhandled exception in thread E_THREAD_COMMAND: std::bad_alloc"},
        Thrower{[] { throw 42; }, "ERROR: Unhandled unknown exception in RunnableStdAdapter\n",
                "Unhandled exception in thread E_THREAD_COMMAND: unknown exception"}));

using RunnableStdAdapterOnThread = ProcessCloseState;

// On a real thread, from each step: the thread ends, the process is asked to
// close, and the usual stop still joins it (no std::terminate).
TEST_F(RunnableStdAdapterOnThread, AFailedAllocationInAnyStepRequestsTheClose) {
  for (int step = 0; step < 3; ++step) {
    reset();
    auto worker = std::make_shared<ProbeRunnable>(E_THREAD_RUN_ENGINE);
    // The conditional below yields the hook member itself, not a copy, so the assignment installs
    // the failure in the chosen step: 0 is setup, 1 is loop, 2 is done.
    const ProbeRunnable::Hook fail = [](ProbeRunnable&) { throw std::bad_alloc(); };
    (step == 0 ? worker->onSetup : step == 1 ? worker->onLoop : worker->onDone) = fail;
    testing::internal::CaptureStderr();
    {
      RunningThread thread(worker, 0);
      // Bounds the wait, so that a close request that never comes fails the checks below after 5 s
      // and does not hang the test in this loop.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (g_u32SecondsToClose.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        if (step == 2) thread.signalStop();  // done() runs only after a stop
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      thread.stopAndJoinAndDelete();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_u32SecondsToClose.load(), 1u) << "step " << step;
    EXPECT_EQ(g_oExitLogs.take(),
              std::list<std::string>{"Unhandled exception in thread E_THREAD_RUN_ENGINE: "
                                     "std::bad_alloc"})
        << "step " << step;
  }
}

}  // namespace
