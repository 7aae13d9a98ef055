/*
 * Runs probe workers on real threads and checks that a stop wakes a blocked worker, that a thread
 * cannot join itself, and that destruction stops and joins. A stop first signals the worker and
 * then joins it, and the tests rely on that order. The probe's counters are atomic because the
 * test polls them while the worker runs.
 */
#include "runtime/RunningThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/exceptions.hpp>
#include <chrono>
#include <string>

#include "ProbeRunnable.h"
#include "runtime/Semaphore.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(RunningThread, CloseEventWakesWorkerBlockedInLoop) {
  cSemaphore wake(0);
  auto worker = std::make_shared<ProbeRunnable>();
  boost::thread::id closedOn;
  worker->onLoop = [&](ProbeRunnable&) { wake.wait(); };
  worker->onClose = [&](ProbeRunnable&) {
    closedOn = boost::this_thread::get_id();
    wake.post();
  };
  // Declared after the objects its hooks refer to, so it is destroyed, and the worker joined,
  // before they go.
  RunningThread thread(worker, 0);
  while (worker->loops == 0) this_thread::usleep(1000);

  // The worker has entered loop() but may not have reached wait() yet; the semaphore keeps the
  // unit if post() comes first.
  auto start = Clock::now();
  thread.stopAndJoinAndDelete();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(closedOn, boost::this_thread::get_id());  // on the stopping thread
  EXPECT_EQ(worker->loops, 1);
  EXPECT_EQ(worker->dones, 1);
  EXPECT_EQ(thread.getId(), E_THREAD_UNKNOWN);  // released
}

TEST(RunningThread, JoiningItselfFailsWithResourceError) {
  std::atomic<RunningThread*> self{nullptr};
  std::string error;  // written by the worker, read after the join
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [&](ProbeRunnable&) {
    RunningThread* t = self.load();
    // The worker can get here before the pointer is stored, so it idles until then.
    if (!t) return this_thread::usleep(1000);
    try {
      t->stopAndJoinAndDelete();
    } catch (const boost::thread_resource_error& e) {
      error = e.what();
    }
  };
  RunningThread thread(worker, 0);
  self.store(&thread);
  while (worker->dones == 0) this_thread::usleep(1000);
  thread.stopAndJoinAndDelete();
  EXPECT_NE(error.find("boost thread: trying joining itself"), std::string::npos) << error;
  EXPECT_EQ(worker->dones, 1);  // the failed join had already signalled the stop
}

TEST(RunningThread, DestroyedWhileRunningStopsAndJoins) {
  auto worker = std::make_shared<ProbeRunnable>();
  { RunningThread thread(worker, 0); }
  // Even a worker stopped right after its creation gets one setup() and one done().
  EXPECT_EQ(worker->setups, 1);
  EXPECT_EQ(worker->dones, 1);
}

}  // namespace
