/*
 * Tests the gate that keeps run engine cycles and project loads apart. A cycle enters and leaves
 * the gate; a load stops it, which waits for a running cycle to end, and releases it afterwards.
 * The gate starts out stopped, so nothing runs before the first release, and shutdown frees the
 * waiters on both sides. The tests put the waiting side on a second thread and judge it by timed
 * waits on its future.
 */
#include "evaluation/RunEngineGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Uses up the full 50 ms whenever it succeeds, hence the short time. The 2 s in done are only an
// upper limit, since that wait ends as soon as the future is ready.
bool blocked(std::future<void>& f) { return f.wait_for(50ms) == std::future_status::timeout; }
bool done(std::future<void>& f) { return f.wait_for(2s) == std::future_status::ready; }

class RunEngineGateTest : public testing::Test {
 protected:
  // The run engine's side: one whole cycle.
  std::future<void> cycle() {
    // The async policy forces a real thread; a deferred task would report neither timeout nor
    // ready. The future's destructor joins that thread, so a test must let its cycle finish or it
    // hangs at its end.
    return std::async(std::launch::async, [this] {
      if (gate.enterCycle()) gate.leaveCycle();
    });
  }
  RunEngineGate gate;
};

TEST_F(RunEngineGateTest, TheFirstCycleWaitsForTheStartUpProject) {
  EXPECT_TRUE(gate.bStoppedForLoad());
  std::future<void> first = cycle();
  EXPECT_TRUE(blocked(first));
  EXPECT_TRUE(gate.releaseAfterLoad());
  EXPECT_TRUE(done(first));
}

TEST_F(RunEngineGateTest, AStopWaitsForTheCycleAndHoldsTheNextOne) {
  gate.releaseAfterLoad();
  ASSERT_TRUE(gate.enterCycle());
  std::future<void> stop = std::async(std::launch::async, [this] { gate.stopForLoad(); });
  EXPECT_TRUE(blocked(stop));
  gate.leaveCycle();
  EXPECT_TRUE(done(stop));
  std::future<void> next = cycle();
  EXPECT_TRUE(blocked(next));
  EXPECT_TRUE(gate.releaseAfterLoad());
  EXPECT_TRUE(done(next));
}

// Loads without a stop before them (set, clear, default tree) must not leave
// units behind that let a cycle through a later stop.
TEST_F(RunEngineGateTest, LoadsWithoutAStopAddNothing) {
  EXPECT_TRUE(gate.releaseAfterLoad());
  // False means there was no stop to end. If these calls were counted, three cycles could pass the
  // stop that follows.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(gate.releaseAfterLoad());
  gate.stopForLoad();
  std::future<void> next = cycle();
  EXPECT_TRUE(blocked(next));
  EXPECT_TRUE(gate.releaseAfterLoad());
  EXPECT_TRUE(done(next));
}

TEST_F(RunEngineGateTest, ASecondStopReturnsAtOnce) {
  gate.releaseAfterLoad();
  gate.stopForLoad();
  // Runs on its own thread so that a stop that wrongly waits fails the timed check first.
  std::future<void> again = std::async(std::launch::async, [this] { gate.stopForLoad(); });
  EXPECT_TRUE(done(again));
  EXPECT_TRUE(gate.bStoppedForLoad());
}

TEST_F(RunEngineGateTest, ShutdownWakesEveryWaiterForGood) {
  std::future<bool> waiting =
      std::async(std::launch::async, [this] { return gate.enterCycle(); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  gate.shutdown();
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  // Shutdown is lasting: a later entry is also refused, without waiting.
  EXPECT_FALSE(gate.enterCycle());
  // A stop while a cycle runs does not wait for it either.
  gate.vReset();
  gate.releaseAfterLoad();
  ASSERT_TRUE(gate.enterCycle());
  std::future<void> stop = std::async(std::launch::async, [this] { gate.stopForLoad(); });
  EXPECT_TRUE(blocked(stop));
  // The cycle entered above is not left, so only the shutdown can end this stop.
  gate.shutdown();
  EXPECT_TRUE(done(stop));
}

}  // namespace
