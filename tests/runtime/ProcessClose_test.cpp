/*
 * Checks that close requests made from one thread or from several keep their reasons and set the
 * countdown and reboot globals. That state outlives a test, so the fixture resets it and empties
 * the reason log first.
 */
#include "runtime/ProcessClose.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

class ProcessClose : public testing::Test {
 protected:
  void SetUp() override {
    g_u32SecondsToClose = 0;
    bDoReboot = false;
    g_oExitLogs.take();
  }
};

TEST_F(ProcessClose, RequestRecordsReasonAndStartsCountdown) {
  requestProcessClose("Error: bind failed");
  EXPECT_EQ(g_u32SecondsToClose, 1u);
  EXPECT_FALSE(bDoReboot);
  requestProcessClose("Reboot", true);
  EXPECT_TRUE(bDoReboot);
  EXPECT_EQ(g_oExitLogs.take(), (std::list<std::string>{"Error: bind failed", "Reboot"}));
  EXPECT_TRUE(g_oExitLogs.take().empty());
}

TEST_F(ProcessClose, ConcurrentRequestsLoseNoReasonAndKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // A single request out of 1600 asks for a reboot: thread 3 at index 7. The same thread then
      // passes false 192 times, so the flag must survive later requests without a reboot.
      for (int i = 0; i < kEach; ++i)
        requestProcessClose(std::to_string(t) + ":" + std::to_string(i), t == 3 && i == 7);
    });
  for (auto& t : threads) t.join();

  std::map<int, int> next;  // thread -> next expected index
  int count = 0;
  for (const std::string& reason : g_oExitLogs.take()) {
    size_t colon = reason.find(':');
    int t = std::stoi(reason.substr(0, colon)), i = std::stoi(reason.substr(colon + 1));
    // Threads may interleave, but each one's indices must run 0, 1, 2 and so on. A reason lost at
    // a thread's end shows only in the count.
    EXPECT_EQ(i, next[t]++) << reason;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kEach);
  EXPECT_TRUE(bDoReboot);
  EXPECT_EQ(g_u32SecondsToClose, 1u);
}

}  // namespace
