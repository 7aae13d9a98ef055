/*
 * Times the sleep functions with a steady clock, which changes of the system time do not move. The
 * lower bounds are the real rule: a sleep must not end early, even when signals interrupt it. The
 * upper bounds are loose, because a busy machine may wake a thread late. The wakeup wait is the
 * exception that may end early, and only once its descriptor is readable.
 */
#include "runtime/ThreadSleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A signal handler cannot capture anything, so it counts in a global.
std::atomic<int> interruptions{0};
void countInterruption(int) { ++interruptions; }

class Usleep : public testing::TestWithParam<int64_t> {};

TEST_P(Usleep, NonPositiveReturnsAtOnce) {
  auto start = Clock::now();
  this_thread::usleep(GetParam());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5));
}

// INT64_MIN has no positive counterpart, so it would expose code that negates the value or
// subtracts from it.
INSTANTIATE_TEST_SUITE_P(Table, Usleep, testing::Values(0, -5, INT64_MIN));

TEST(Usleep, SignalsDoNotShortenTheSleep) {
  struct sigaction action {};
  action.sa_handler = countInterruption;  // no SA_RESTART: nanosleep sees EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  pthread_t sleeper = pthread_self();
  std::thread disturber([sleeper] {
    // The signals come about 60, 120 and 180 ms after the start, all within the 300 ms sleep. They
    // go to this one thread, since a signal sent to the process could land on another.
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      pthread_kill(sleeper, SIGUSR1);
    }
  });
  auto start = Clock::now();
  this_thread::usleep(300000);
  auto slept = Clock::now() - start;
  disturber.join();
  // Restored only after the join, because a late SIGUSR1 under its default action would end the
  // process.
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GE(interruptions, 1);
  // A sleep that gave up at the first interruption would last only about 60 ms.
  EXPECT_GE(slept, std::chrono::microseconds(300000));
  EXPECT_LT(slept, std::chrono::milliseconds(1300));
}

TEST(Usleep, StandardThreadSleepIsSixMilliseconds) {
  auto start = Clock::now();
  this_thread::standardThreadSleep();
  auto slept = Clock::now() - start;
  EXPECT_GE(slept, std::chrono::microseconds(6000));
  EXPECT_LT(slept, std::chrono::milliseconds(500));
}

// A wait for a wakeup descriptor: the whole time while it stays quiet (even with
// signals), over at once when it is readable.
TEST(WaitForWakeup, EndsWhenTheDescriptorIsReadableAndNotBefore) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto start = Clock::now();
  this_thread::waitForWakeup(fds[0], 200 * 1000);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));

  std::thread writer([&fds] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  start = Clock::now();
  this_thread::waitForWakeup(fds[0], 20 * 1000 * 1000);  // far longer than the test may take
  // The byte arrives after about 50 ms, so staying under 10 s shows that it ended the wait and not
  // the 20 s limit.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  writer.join();
  close(fds[0]);
  close(fds[1]);
}

TEST(WaitForWakeup, WithoutADescriptorItSleeps) {
  const auto start = Clock::now();
  // With -1 there is nothing to watch, so the full 100 ms must pass.
  this_thread::waitForWakeup(-1, 100 * 1000);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
