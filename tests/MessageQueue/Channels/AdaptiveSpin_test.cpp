#include "MessageQueue/Channels/AdaptiveSpin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "MessageQueue/Channels/Channel.h"

namespace {

using namespace std::chrono_literals;

// A channel whose message shows at a given look; it counts the looks, so a
// chance that was spun (many looks) tells from one that was skipped (one).
class LookCounter : public Channel {
 public:
  void sendMessage(MessagePtr&) override {}
  MessagePtr receiveMessageNonBlocking() override { return MessagePtr(); }
  MessagePtr receiveMessageBlocking() override { return MessagePtr(); }
  void close() override {}
  bool hasMessage() const override { return ++looks >= showsAt; }

  mutable long looks = 0;
  long showsAt = 1L << 60;  // never
};

// One chance after another: whether each was spun.
std::vector<bool> spunChances(AdaptiveSpin& spin, LookCounter& channel, int chances) {
  std::vector<bool> spun;
  for (int i = 0; i < chances; ++i) {
    channel.looks = 0;
    spin.spin(channel);
    spun.push_back(channel.looks > 1);
  }
  return spun;
}

TEST(AdaptiveSpin, ASpinThatRunsOutIsTriedAgainOnlyAfterTwiceAsManyChances) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: no spin";
  AdaptiveSpin spin(30us, 10us);
  LookCounter never;
  const std::vector<bool> spun = spunChances(spin, never, 1 + 1 + 1 + 2 + 1 + 4 + 1);
  const std::vector<bool> expected = {true, false, true, false, false, true,
                                      false, false, false, false, true};
  EXPECT_EQ(spun, expected);
}

TEST(AdaptiveSpin, BacksOffNoFurtherThanItsMostSkipped) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: no spin";
  AdaptiveSpin spin(5us, 1us);
  LookCounter never;
  const int chances = 3000;
  const std::vector<bool> spun = spunChances(spin, never, chances);
  // The gaps grow to the most skipped and stay there.
  int last = -1;
  int longest = 0;
  for (int i = 0; i < chances; ++i) {
    if (!spun[i]) continue;
    if (last >= 0) longest = std::max(longest, i - last - 1);
    last = i;
  }
  EXPECT_EQ(longest, static_cast<int>(AdaptiveSpin::kMostSkipped));
  EXPECT_GT(last, chances - 2 - static_cast<int>(AdaptiveSpin::kMostSkipped));
}

TEST(AdaptiveSpin, MessagesThatComeSoonKeepItSpinning) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: no spin";
  AdaptiveSpin spin(10ms, 10ms);
  LookCounter soon;
  soon.showsAt = 40;  // a few looks: well inside its worth
  for (bool s : spunChances(spin, soon, 50)) EXPECT_TRUE(s);
  // Found, but later than it was worth: from then on it backs off.
  AdaptiveSpin impatient(10ms, std::chrono::microseconds(0));
  LookCounter late;
  late.showsAt = 40;
  const std::vector<bool> spun = spunChances(impatient, late, 2);
  EXPECT_EQ(spun, (std::vector<bool>{true, false}));
}

}  // namespace
