/*
 * Changes the device-state words with lock-free atomic operations, so threads setting different
 * bits do not lose each other's updates. Plain sets and clears are one fetch operation; the
 * combined changes compute a new word from a snapshot and retry until no other thread has changed
 * it in between.
 */
#include "runtime/DeviceState.h"

// The words are exported under their plain names for components in the same process,
// which see them as plain 32-bit integers.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "exported as a 32-bit word");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "exported as a 32-bit word");

extern "C" {
std::atomic<uint32_t> g_stDeviceState{0};
std::atomic<uint32_t> g_stTempDeviceState{0};

// With param 0x03 and current 0x12, bit 1 is kept from current and bit 0 comes from param, giving
// 0x03; bit 4 is dropped.
unsigned stCalcNewState(unsigned param, unsigned current) {
  return (current & STATE_SET_KEEP_MASK) | (param & STATE_SET_PARAM_MASK);
}
}

uint32_t setDeviceStateBits(uint32_t mask) { return g_stDeviceState.fetch_or(mask); }

uint32_t clearDeviceStateBits(uint32_t mask) { return g_stDeviceState.fetch_and(~mask); }

uint32_t updateDeviceStateBits(uint32_t clearMask, uint32_t setMask) {
  uint32_t old = g_stDeviceState.load();
  while (!g_stDeviceState.compare_exchange_weak(old, (old & ~clearMask) | setMask)) {
  }
  return old;
}

bool clearDeviceStateBitsIf(uint32_t whenSet, uint32_t clearMask) {
  uint32_t old = g_stDeviceState.load();
  do {
    // A failed exchange reloads old, so the condition is tested again on the very value the clear
    // would replace.
    if ((old & whenSet) != whenSet) return false;
  } while (!g_stDeviceState.compare_exchange_weak(old, old & ~clearMask));
  return true;
}

uint32_t applyDeviceStateSet(unsigned param) {
  uint32_t old = g_stDeviceState.load();
  uint32_t next;
  do {
    next = stCalcNewState(param, old);
  } while (!g_stDeviceState.compare_exchange_weak(old, next));
  // This is a second, separate step: a reader may briefly see the two words differ.
  g_stTempDeviceState.store(next);
  return next;
}

void resetDeviceStates() {
  g_stDeviceState.store(0);
  g_stTempDeviceState.store(0);
}
