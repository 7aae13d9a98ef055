#pragma once
// The sensor's digital process pins as the evaluation drives them. The stand-in
// keeps their last state, so callers can be observed. Safe for any thread.

#include <atomic>
#include <cstdint>

class HelpersIDataDigitalIO {
 public:
  static void vSetOutputReadyPins(bool on) { s_bOutputReady.store(on); }
  // After a run: the process pins back to their idle level.
  static void vClearProcessPins() { s_u64Clears.fetch_add(1); }

  static bool bOutputReadyPins() { return s_bOutputReady.load(); }
  static uint64_t u64ProcessPinClears() { return s_u64Clears.load(); }

 private:
  static inline std::atomic<bool> s_bOutputReady{false};  // atomic
  static inline std::atomic<uint64_t> s_u64Clears{0};    // atomic
};
