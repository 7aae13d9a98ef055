/*
 * Exercises the queue with and without a capacity, as a container its owner walks under the lock,
 * and as a hand-over between two threads. Entries leave in the order they came, and the push and
 * pop calls tell by their result whether they did anything.
 */
#include "TCP/ConcurrentQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(ConcurrentQueue, CapacityRefusesWithoutAppending) {
  ConcurrentQueue<int> queue(2);
  EXPECT_TRUE(queue.tryPush(1));
  EXPECT_TRUE(queue.tryPush(2));
  // A refused push leaves the contents alone: the pop below still gets 1, and one entry remains.
  EXPECT_FALSE(queue.tryPush(3));
  int value = 0;
  ASSERT_TRUE(queue.tryPop(value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(queue.size(), 1u);
}

TEST(ConcurrentQueue, NoCapacityMeansNoLimit) {
  ConcurrentQueue<int> queue;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(queue.tryPush(i));
  EXPECT_EQ(queue.size(), 1000u);
}

TEST(ConcurrentQueue, OwnerWalksAndErasesInPlaceWhileCallingSize) {
  ConcurrentQueue<int> queue;
  for (int i = 0; i < 6; ++i) queue.tryPush(i);
  // Held for the whole walk, so that no other thread changes the container under the iterator.
  auto guard = queue.lock();
  for (auto it = queue.begin(); it != queue.end();) {
    ASSERT_GT(queue.size(), 0u);  // recursive: no deadlock
    // `erase` returns the next position, which is why the loop header has no increment. 0, 2 and 4
    // go; 1, 3 and 5 stay.
    it = (*it % 2 == 0) ? queue.erase(it) : std::next(it);
  }
  guard.unlock();
  int value = 0;
  for (int expected : {1, 3, 5}) {
    ASSERT_TRUE(queue.tryPop(value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_FALSE(queue.tryPop(value));
}

TEST(ConcurrentQueue, WaitAndPopWakesOnPushAndTimesOutWhenEmpty) {
  ConcurrentQueue<int> queue;
  int value = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.waitAndPop(value, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  std::thread pusher([&] {
    std::this_thread::sleep_for(20ms);
    queue.tryPush(7);
  });
  // The push comes after about 20 ms; the long limit only leaves room for a slow machine.
  EXPECT_TRUE(queue.waitAndPop(value, 5000ms));
  EXPECT_EQ(value, 7);
  pusher.join();
}
