/*
 * Tests the functions that change the global device state word, and the temporary word beside it.
 * Single-threaded cases set a starting value, apply one operation and compare the whole word, so
 * that a stray bit shows up too. The last case runs the operations from several threads to show
 * that each change is atomic.
 */
#include "runtime/DeviceState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct DeviceStateTest : testing::Test {
  // The state words are globals, so they are reset on both sides of a test to keep its bits from
  // reaching another.
  void SetUp() override { resetDeviceStates(); }
  void TearDown() override { resetDeviceStates(); }
};

TEST_F(DeviceStateTest, StateSetMasks) {
  struct Case {
    unsigned param, current, expected;
  };
  // The first two rows expose the masks: all ones as parameter yields the bits taken from it, all
  // ones as current yields the bits kept. Bits in neither mask come out as 0.
  const Case cases[] = {
      {0xFFFFFFFF, 0, 0x00025181},
      {0, 0xFFFFFFFF, 0x0735AE4E},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x0735AE4E | 0x00025181},
      {0, 0, 0},
      {0x00000001, 0x02000004, 0x02000005},  // connection bits kept, bit 0 from the parameter
      {0, 0x00000030, 0},                    // bits 4 and 5 always cleared
  };
  for (const Case& c : cases) EXPECT_EQ(stCalcNewState(c.param, c.current), c.expected) << std::hex << c.param << " " << c.current;
  // Every bit is either kept, taken or cleared: the masks do not overlap.
  EXPECT_EQ(STATE_SET_KEEP_MASK & STATE_SET_PARAM_MASK, 0u);
}

TEST_F(DeviceStateTest, StateSetGivesBothWordsTheSameValue) {
  // Bit 4 is dropped, 0x02000004 is kept and 0x80 comes from the parameter, giving 0x02000084. The
  // temporary word is overwritten, not merged, so its own bit 0 disappears.
  g_stDeviceState = 0x02000004 | 0x00000010;
  g_stTempDeviceState = 0x1;
  EXPECT_EQ(applyDeviceStateSet(0x00000080), 0x02000084u);
  EXPECT_EQ(g_stDeviceState.load(), 0x02000084u);
  EXPECT_EQ(g_stTempDeviceState.load(), 0x02000084u);
}

TEST_F(DeviceStateTest, ConditionalClearOnlyWhileTheTestBitIsSet) {
  setDeviceStateBits(DEVICE_STATE_CONNECTION_LOST | DEVICE_STATE_RECONNECT_PENDING);
  setDeviceStateBits(DEVICE_STATE_WARNING);
  EXPECT_EQ(g_stDeviceState.load(), 0x02000006u);
  const uint32_t lost = DEVICE_STATE_CONNECTION_LOST | DEVICE_STATE_RECONNECT_PENDING;
  EXPECT_TRUE(clearDeviceStateBitsIf(DEVICE_STATE_RECONNECT_PENDING, lost));
  EXPECT_EQ(g_stDeviceState.load(), DEVICE_STATE_WARNING);
  // The first call cleared the test bit as well, so the same call now changes nothing and returns
  // false.
  EXPECT_FALSE(clearDeviceStateBitsIf(DEVICE_STATE_RECONNECT_PENDING, lost));
  EXPECT_EQ(g_stDeviceState.load(), DEVICE_STATE_WARNING);
}

TEST_F(DeviceStateTest, UpdateClearsThenSetsInOneStep) {
  const uint32_t loadBits = DEVICE_STATE_ERROR | DEVICE_STATE_PROJECT_LOAD_FAILED | DEVICE_STATE_COMPATIBILITY;
  g_stDeviceState = 0x02000004;
  // The same bits are passed to be cleared and to be set; setting comes second, so they end up
  // set: 0x02000004 | 0x00060008 = 0x0206000C.
  updateDeviceStateBits(loadBits, loadBits);  // failed load, compatibility status 1
  EXPECT_EQ(g_stDeviceState.load(), 0x0206000Cu);
  updateDeviceStateBits(loadBits, 0);  // good load
  EXPECT_EQ(g_stDeviceState.load(), 0x02000004u);
  EXPECT_EQ(clearDeviceStateBits(0x02000004), 0x02000004u);  // returns the old word
  EXPECT_EQ(g_stDeviceState.load(), 0u);
}

TEST_F(DeviceStateTest, ConcurrentChangesOfDisjointBitsAreNeverLost) {
  constexpr int kThreads = 8, kRounds = 100000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread owns two bits: one it ends with set, one it ends with cleared.
      const uint32_t keep = 1u << (2 * t), drop = 1u << (2 * t + 1);
      // The round count is a multiple of 4, so the last round is case 3, which ends with keep set.
      for (int i = 0; i < kRounds; ++i) {
        switch (i % 4) {
          case 0: setDeviceStateBits(keep | drop); break;
          case 1: clearDeviceStateBits(keep); break;
          case 2: updateDeviceStateBits(drop, keep); break;
          case 3: clearDeviceStateBitsIf(keep, drop); g_stDeviceState |= keep; break;
        }
      }
      clearDeviceStateBits(drop);
    });
  }
  for (auto& t : threads) t.join();
  // Eight threads leave their even bits 0, 2, up to 14 set, which is 0x5555. A change that was not
  // atomic could write back a neighbour's stale bits.
  EXPECT_EQ(g_stDeviceState.load(), 0x5555u);
}

}  // namespace
