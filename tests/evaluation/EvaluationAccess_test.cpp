/*
 * Exercises access to the shared data tree: taking and releasing its one unit, waiting for valid
 * results, running the tree at once, and the separate results used in playback. The waits run on a
 * second thread against a manual clock, so their length is exact and costs hardly any real time. A
 * wait ends with the tree taken, and whoever called it has to release it. The tree, its lock, the
 * environment and the run flags are global to the process, so tests put back what they change.
 */
#include "evaluation/EvaluationAccess.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "evaluation/EvaluationSide.h"
#include "environment/EnvLockGuard.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/ProcessGlobals.h"
#include "runtime/DataTree.h"
#include "runtime/RunEnds.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/TreeLock.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "utils/ManualEnv.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A module that notes the run flags it sees while it runs.
class FlagProbe : public IDataMod {
 public:
  FlagProbe() : IDataMod("Module Probe") {}
  void vRun(int mode) override {
    // Noted before the base class runs, so these are the flags as the run began.
    seen[0] = globals().au8RunFlags[0].load();
    seen[1] = globals().au8RunFlags[1].load();
    IDataMod::vRun(mode);
  }
  // Starts at 0xAA, so a probe that never ran cannot pass for one that saw cleared flags.
  uint8_t seen[2] = {0xAA, 0xAA};
};

// Asks by trying: it takes the unit without waiting and gives it straight back. A thread waiting
// for the tree at that moment may briefly miss it.
bool treeTaken() {
  if (!g_RunMutex.waitFor(0)) return true;
  g_RunMutex.post();
  return false;
}

void setPlayMode(bool on) {
  EnvLockGuard lock(g_oEnvEntry);
  g_oEnvEntry.setValue("TeachPlusPlay", on ? "1" : "0");
}

class EvaluationAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    evaluation_test::openTree();
    // The long-wait request is static and would otherwise carry over from an earlier test into the
    // next wait.
    IDataDevInput::setDoLongWaitOnce(false);
  }
  void TearDown() override { setPlayMode(false); }

  // Milliseconds of the manual clock pendOnValidState took over `root` as the
  // process's tree; the tree is taken out and released afterwards. With a
  // `limit` the clock is moved to just before it, where the wait must still
  // go on, and then onto it.
  int64_t timedWait(IData* root, std::chrono::milliseconds limit = 0ms) {
    {
      // Held only for the exchange, because pendOnValidState has to take the tree itself.
      TreeLock tree;
      g_oDataTree.exchange(std::unique_ptr<IData>(root));
    }
    const auto start = env.steadyNow();
    // Runs on its own thread, since this one has to move the clock the wait sleeps on.
    auto waiter = std::async(std::launch::async, [&] { pendOnValidState(side.validState, side.env); });
    if (limit > 0ms) {
      // The clock may move only once the waiter sleeps; moved earlier, the step could fall before
      // the wait began. With a limit of 700 it goes to 699, where 20 ms of real time must not end
      // the wait, and then to 700.
      EXPECT_TRUE(env.awaitSleepers(1));
      env.advance(limit - 1ms);
      EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout) << "ended before its time";
      env.advance(1ms);
    }
    waiter.get();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(env.steadyNow() - start);
    // The waiter took the unit on its own thread and it is released here on another. That works
    // with a semaphore, not with a mutex owned by a thread.
    EXPECT_TRUE(treeTaken());
    // Gives up ownership without deleting, because the caller's tree lives on the stack or in its
    // own unique_ptr.
    g_oDataTree.exchange(nullptr).release();  // the caller's tree
    vReleaseIDataSemaphore();
    return ms.count();
  }

  const SteadyMsClock dspClock;  // the program's: the lists' pauses pass in real time
  WebVisualization::VisualizationDSPImpl dsp{nullptr, dspClock};
  ManualEnv env;
  EvaluationSide side{env};
};

// Leaves the run counter at 1. The caller owns the tree.
IDataModApplication* validTree() {
  auto* root = new IDataModApplication();
  root->vRun(IData::kRunModeNormal);
  root->vPostRun(IData::kRunModeNormal);
  return root;
}

TEST_F(EvaluationAccessTest, TheTreeLockIsOneUnitForEveryone) {
  // Taken by one pair of functions and released by the other on purpose: both work on the same
  // unit, so they can be mixed but not nested.
  ePendOnIDataSemaphore();
  EXPECT_TRUE(treeTaken());
  vReleaseIDataAndCamSemaphore();
  ePendOnIDataAndCamSemaphore();
  EXPECT_TRUE(treeTaken());
  vReleaseIDataSemaphore();
  EXPECT_FALSE(treeTaken());
}

TEST_F(EvaluationAccessTest, AStoppingThreadGivesUpWaitingForTheTree) {
  std::atomic<bool> stopping{false};
  ePendOnIDataSemaphore();
  auto waiter =
      std::async(std::launch::async, [&] { return bPendOnIDataSemaphoreUnless(stopping); });
  EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
  // Nobody posts the unit, so only the flag can end the wait. The false returned means that the
  // tree was not taken, and the one release below belongs to the first call.
  stopping.store(true);
  ASSERT_EQ(waiter.wait_for(1s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  vReleaseIDataSemaphore();
  stopping.store(false);
  EXPECT_TRUE(bPendOnIDataSemaphoreUnless(stopping));
  vReleaseIDataSemaphore();
}

TEST_F(EvaluationAccessTest, AValidTreeIsReadAtOnce) {
  std::unique_ptr<IDataModApplication> root(validTree());
  EXPECT_EQ(timedWait(root.get()), 0);
}

struct WaitCase {
  const char* name;
  bool newData;
  bool validData;
  int64_t waitMs;
};

class NeverValid : public EvaluationAccessTest, public testing::WithParamInterface<WaitCase> {};

// A tree that never becomes valid costs the time-out plus one try.
TEST_P(NeverValid, WaitsForItsTimeOut) {
  const WaitCase& c = GetParam();
  IDataModApplication root;  // never run
  side.validState.preferNewData = c.newData;
  side.validState.preferValidData = c.validData;
  CapturedLog log;
  // A limit of 0 leaves the clock alone, so the plain case must return by itself after its first
  // try.
  EXPECT_EQ(timedWait(&root, std::chrono::milliseconds(c.waitMs)), c.waitMs);
  // Both wishes hold for one read only and are used up even when the wait timed out.
  EXPECT_FALSE(side.validState.preferNewData);
  EXPECT_FALSE(side.validState.preferValidData);
  EXPECT_EQ(log.contains("[pendOnValidState] Waited"), c.waitMs > 0) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, NeverValid,
                         testing::Values(WaitCase{"Plain", false, false, 0},
                                         WaitCase{"AfterTrigger", true, false, 700},
                                         WaitCase{"AfterRun", false, true, 700}),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return info.param.name;
                         });

TEST_F(EvaluationAccessTest, ALongWaitIsTakenOnce) {
  IDataModApplication root;
  auto* input = new IDataDevInput();
  root.vAppendChild(input);
  input->vSetBusy(1);
  IDataDevInput::setDoLongWaitOnce(true);
  CapturedLog log;
  EXPECT_EQ(timedWait(&root, 5000ms), 5000);
  EXPECT_TRUE(log.contains("tried")) << log.text();
  EXPECT_FALSE(IDataDevInput::getDoLongWaitOnce());
  // Without a limit nobody moves the clock, so a second long wait would hang here rather than
  // report a wrong time.
  EXPECT_EQ(timedWait(&root), 0) << "taken once";
}

TEST_F(EvaluationAccessTest, ABusyInputDeviceMakesTheTreeInvalid) {
  std::unique_ptr<IDataModApplication> root(validTree());
  auto* input = new IDataDevInput();
  root->vAppendChild(input);
  root->vRun(IData::kRunModeNormal);
  input->vSetBusy(1);
  // Set again before the second read below, because each read uses it up. There the device is no
  // longer busy, so the wish costs no time.
  side.validState.preferValidData = true;
  EXPECT_EQ(timedWait(root.get(), 700ms), 700);
  input->vSetBusy(0);
  side.validState.preferValidData = true;
  EXPECT_EQ(timedWait(root.get()), 0);
}

// After a trigger a read waits for the run the trigger causes, not longer.
TEST_F(EvaluationAccessTest, AfterATriggerTheReadWaitsForTheNextRun) {
  std::unique_ptr<IDataModApplication> root(validTree());
  side.validState.preferNewData = true;
  // Notes counter 1, so the read is content only when the run below has made it 2.
  side.validState.triggerRunCounter = root->u64GetRunWord();
  std::thread runEngine([&] {
    EXPECT_TRUE(env.awaitSleepers(1));
    env.advance(150ms);
    // The reader must have let go of the tree while it sleeps, or this would block for good. The
    // run is counted before the release, so a woken reader finds it complete.
    ePendOnIDataSemaphore();
    root->vRun(IData::kRunModeNormal);
    root->vPostRun(IData::kRunModeNormal);
    g_oRunEnds.vCount();  // as every runner of the tree does
    vReleaseIDataSemaphore();
  });
  CapturedLog log;
  // Called without a limit, since the engine thread moves the clock. The two tries logged are the
  // one before the sleep and the one after the run.
  const int64_t ms = timedWait(root.get());
  runEngine.join();
  EXPECT_EQ(ms, 150);
  // The reader slept until the run's end, not looking again meanwhile.
  EXPECT_TRUE(log.contains("tried (2) times")) << log.text();
}

TEST_F(EvaluationAccessTest, AnImmediateRunRunsOnceWithTheRunFlagsCleared) {
  auto* root = new IDataModApplication();
  auto* probe = new FlagProbe();
  root->vAppendChild(probe);
  std::unique_ptr<IDataModApplication> owner(root);
  globals().au8RunFlags[0].store(1);
  globals().au8RunFlags[1].store(2);
  globals().u32OutputChanged.store(0);

  // With false nothing may happen: no run and no tick of the display.
  vPerformRunIfNeeded(root, dsp, false, side);
  EXPECT_EQ(root->u64GetRunWord(), 0u);
  EXPECT_EQ(dsp.u64Ticks(), 0u);

  // The flags 1 and 2 are taken away for the run, where the probe sees 0, and put back afterwards.
  // The run also marks the outputs as changed and asks the next read to wait for valid data.
  vPerformRunIfNeeded(root, dsp, true, side);
  EXPECT_EQ(root->u64GetRunWord(), 1u);
  EXPECT_EQ(probe->seen[0], 0);
  EXPECT_EQ(probe->seen[1], 0);
  EXPECT_EQ(globals().au8RunFlags[0].load(), 1);
  EXPECT_EQ(globals().au8RunFlags[1].load(), 2);
  EXPECT_EQ(globals().u32OutputChanged.load(), 1u);
  // A time-out of 0 only looks: the result 1 means that the wake-up is already pending.
  pollfd wake{side.agentWake.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 1);  // the message agent passes the output on
  EXPECT_EQ(dsp.u64Ticks(), 1u);
  EXPECT_TRUE(side.validState.preferValidData);

  // A null tree is accepted even when a run is asked for, and the tick count stays at 1.
  vPerformRunIfNeeded(nullptr, dsp, true, side);
  EXPECT_EQ(dsp.u64Ticks(), 1u);
  globals().au8RunFlags[0].store(0);
  globals().au8RunFlags[1].store(0);
}

TEST_F(EvaluationAccessTest, PlaybackSharesItsResultsAndSemaphore) {
  {
    // Outside playback each hold has a private result map and leaves the semaphore alone, so two
    // can exist at once on one thread.
    PlayHold outside(side.myCATP_Play);  // holds nothing outside playback
    EXPECT_FALSE(outside.bTaken());
    EXPECT_NE(&outside.results(), &side.myCATP_Play.m_oResults);
    // Its own map: what a load writes into it reaches nobody else.
    outside.results()[7] = 1;
    PlayHold second(side.myCATP_Play);
    EXPECT_TRUE(second.results().empty());
  }
  setPlayMode(true);
  {
    PlayHold play(side.myCATP_Play);  // takes the one unit
    EXPECT_TRUE(play.bTaken());
    EXPECT_EQ(&play.results(), &side.myCATP_Play.m_oResults);
    // Fails because the hold has the only unit. When the block ends the hold gives it back, so the
    // same try succeeds below and has to post the unit again.
    EXPECT_FALSE(side.myCATP_Play.m_oPlaySemaphore.waitFor(0));
  }
  EXPECT_TRUE(side.myCATP_Play.m_oPlaySemaphore.waitFor(0));
  side.myCATP_Play.m_oPlaySemaphore.post();
}

}  // namespace
