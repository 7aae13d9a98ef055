#pragma once
// The device-state words published on UDP and by the state commands. Several threads
// set and clear bits at once, so every change is one atomic read-modify-write: use the
// word's atomic operators (|=, &=, store) or the helpers below, never load-modify-store.

#include <atomic>
#include <cstdint>

extern "C" {
extern std::atomic<uint32_t> g_stDeviceState;      // atomic
extern std::atomic<uint32_t> g_stTempDeviceState;  // atomic; bit 0 = busy

// The word after a state-set command: bits 0, 7, 8, 12, 14, 17 from `param`, bits 4, 5,
// 19, 22, 23, 27..31 cleared, the others kept from `current`.
unsigned stCalcNewState(unsigned param, unsigned current);
}

// Bits of g_stDeviceState.
constexpr uint32_t DEVICE_STATE_WARNING = 0x00000002;
constexpr uint32_t DEVICE_STATE_CONNECTION_LOST = 0x00000004;
constexpr uint32_t DEVICE_STATE_ERROR = 0x00000008;
constexpr uint32_t DEVICE_STATE_TCP_PERIPHERAL = 0x00000040;
constexpr uint32_t DEVICE_STATE_UDP_PERIPHERAL = 0x00000080;
constexpr uint32_t DEVICE_STATE_FTP_OUTPUT = 0x00002000;
constexpr uint32_t DEVICE_STATE_LOW_RAM = 0x00008000;
constexpr uint32_t DEVICE_STATE_SD_CARD = 0x00010000;
constexpr uint32_t DEVICE_STATE_PROJECT_LOAD_FAILED = 0x00020000;
constexpr uint32_t DEVICE_STATE_COMPATIBILITY = 0x00040000;
constexpr uint32_t DEVICE_STATE_RECONNECT_PENDING = 0x02000000;
// Bit of g_stTempDeviceState.
constexpr uint32_t TEMP_DEVICE_STATE_BUSY = 0x00000001;

constexpr uint32_t STATE_SET_KEEP_MASK = 0x0735AE4E;
constexpr uint32_t STATE_SET_PARAM_MASK = 0x00025181;

// Each returns the word's value before the change.
uint32_t setDeviceStateBits(uint32_t mask);
uint32_t clearDeviceStateBits(uint32_t mask);
// Clears `clearMask` and then sets `setMask`, in one step.
uint32_t updateDeviceStateBits(uint32_t clearMask, uint32_t setMask);
// Clears `clearMask` only while every bit of `whenSet` is set; true when it cleared.
bool clearDeviceStateBitsIf(uint32_t whenSet, uint32_t clearMask);
// State-set command: both words become stCalcNewState(param, g_stDeviceState).
uint32_t applyDeviceStateSet(unsigned param);
// Start of the process and of the evaluation side: both words 0.
void resetDeviceStates();
