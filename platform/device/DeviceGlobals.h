#pragma once
// The device library's shared state block: the ready-pin levels the program
// applies after a connection change and when output is ready. Any thread.

#include <atomic>
#include <cstdint>

namespace Device {

struct SharedState {
  std::atomic<uint8_t> u8ReadyPinAfterConnect{0};  // atomic; byte 0
  std::atomic<uint8_t> u8ReadyFlag{0};             // atomic; byte 1
  std::atomic<uint8_t> u8ReadyPinOnOutput{0};      // atomic; byte 2
};

inline SharedState& globals() {
  static SharedState instance;
  return instance;
}

// Whether the device may report itself ready: a project is loaded and running.
inline bool isOperationReady() { return globals().u8ReadyFlag.load() != 0; }

}  // namespace Device
