#pragma once
// The sensor's digital process pins as the evaluation drives them. The stand-in
// keeps their last state, so callers can be observed. Safe for any thread.

#include <atomic>
#include <cstdint>

class HelpersIDataDigitalIO {
 public:
  static void vSetOutputReadyPins(bool on);
  // After a run: the process pins back to their idle level.
  static void vClearProcessPins();

  static bool bOutputReadyPins() { return s_bOutputReady.load(); }
  static uint64_t u64ProcessPinClears() { return s_u64Clears.load(); }

 private:
  static std::atomic<bool> s_bOutputReady;  // atomic
  static std::atomic<uint64_t> s_u64Clears;  // atomic
};
