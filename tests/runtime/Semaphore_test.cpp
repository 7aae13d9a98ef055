/*
 * Checks a counting semaphore: early units are kept, an initial count can be used, one post frees
 * one waiter, and a timed wait gives up without a unit. Blocking cannot be seen directly, so a
 * helper thread waits and then sets an atomic flag, which the test reads after a pause. A waiter
 * found blocked needs one more post before its join, or the test would hang.
 */
#include "runtime/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadSleep.h"

namespace {

// True when wait() is still blocked after a grace period; the waiter is left
// running and must be released by the caller.
bool stillBlocked(const std::atomic<bool>& passed) {
  // The 100 ms give a wrong semaphore time to let the waiter through. A slow machine can hide such
  // an error but cannot make a correct semaphore fail.
  this_thread::usleep(100000);
  return !passed.load();
}

TEST(cSemaphore, UnitsPostedBeforeWaitsAreKept) {
  cSemaphore sem(0);
  sem.post();
  sem.post();
  sem.wait();
  sem.wait();  // both pass at once

  std::atomic<bool> passed{false};
  std::thread third([&] {
    sem.wait();
    passed = true;
  });
  EXPECT_TRUE(stillBlocked(passed));
  sem.post();
  third.join();
  EXPECT_TRUE(passed);
}

TEST(cSemaphore, InitialCountIsAvailable) {
  cSemaphore sem(2);
  sem.wait();
  sem.wait();
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    sem.wait();
    passed = true;
  });
  EXPECT_TRUE(stillBlocked(passed));
  sem.post();
  waiter.join();
}

// Used with one unit as a lock, the semaphore must order the guarded accesses
// (ThreadSanitizer checks this in CI).
TEST(cSemaphore, OneUnitActsAsALockAcrossThreads) {
  cSemaphore lock(1);
  long counter = 0;  // guarded by lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        lock.wait();
        // A plain long on purpose: if two threads got in together, increments could be lost and
        // the total would fall short of 16000.
        ++counter;
        lock.post();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 2000);
}

TEST(cSemaphore, EveryPostReleasesExactlyOneOfManyWaiters) {
  cSemaphore sem(0);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 6; ++t)
    waiters.emplace_back([&] {
      sem.wait();
      ++passed;
    });
  for (int posted = 1; posted <= 6; ++posted) {
    sem.post();
    while (passed < posted) this_thread::usleep(500);
    // The loop above has seen the expected waiter pass; this pause gives a second one time to slip
    // through. After the third post, for example, passed must still be 3.
    this_thread::usleep(5000);
    EXPECT_EQ(passed, posted);
  }
  for (auto& t : waiters) t.join();
}

TEST(cSemaphore, WaitForGivesUpWithoutAUnitAndTakesOneThatComes) {
  using Clock = std::chrono::steady_clock;
  cSemaphore sem(0);
  auto start = Clock::now();
  EXPECT_FALSE(sem.waitFor(50));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));

  sem.post();
  // With a timeout of 0 the call takes a unit that is already there, or returns false without
  // waiting for one.
  EXPECT_TRUE(sem.waitFor(0));
  EXPECT_FALSE(sem.waitFor(0));  // that unit is taken

  std::thread poster([&] {
    this_thread::usleep(50000);
    sem.post();
  });
  start = Clock::now();
  EXPECT_TRUE(sem.waitFor(5000));
  // The unit comes after about 50 ms, so ending within 2 s shows that the post ended the wait and
  // not the 5 s timeout.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  poster.join();
}

class GlobalSemaphore : public testing::TestWithParam<cSemaphore*> {};

TEST_P(GlobalSemaphore, StartsAtZero) {
  cSemaphore& sem = *GetParam();
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    sem.wait();
    passed = true;
  });
  EXPECT_TRUE(stillBlocked(passed));
  // The waiter takes this unit, which leaves the global at zero again for whatever runs next in
  // the process.
  sem.post();
  waiter.join();
}

INSTANTIATE_TEST_SUITE_P(All, GlobalSemaphore,
                         testing::Values(&g_RunMutex, &g_tskMessageReady, &g_tskMainReady,
                                         &g_tskDeviceReady));

}  // namespace
