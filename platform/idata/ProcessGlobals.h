#pragma once
// The process-data block the evaluation shares with the program: the process-data
// slot image for the UART side, the output-changed word, the two run flags that an
// out-of-cycle run saves and restores, the display's input words and the optics flag.
// Safe for any thread: the slot image is copied whole under its own lock, the
// words are atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include "utils/Mutex.h"

// One process-data slot image, compared and copied as a whole.
struct st_slot {
  static constexpr std::size_t kSize = 2080;
  std::array<uint8_t, kSize> bytes{};

  // The 32-bit word at word index `index` (0 = bytes 0..3), in host order.
  uint32_t word(std::size_t index) const;
  void setWord(std::size_t index, uint32_t value);
  bool operator==(const st_slot& other) const { return bytes == other.bytes; }
  bool operator!=(const st_slot& other) const { return bytes != other.bytes; }
};

class ProcessGlobals {
 public:
  st_slot slot() const;
  void setSlot(const st_slot& image);

  std::atomic<uint32_t> u32OutputChanged{0};  // atomic; 1 after a run produced output
  std::atomic<uint8_t> au8RunFlags[2] = {};   // atomic
  std::atomic<uint32_t> u32DisplayInput{0};   // atomic
  std::atomic<uint16_t> u16DisplayInput{0};   // atomic
  std::atomic<uint8_t> u8OpticCMount{0};      // atomic; non-zero with C-mount optics
  std::atomic<uint8_t> au8RoutingFlags[2] = {};  // atomic

 private:
  mutable Mutex m_oSlotMutex;
  st_slot m_oSlot GUARDED_BY(m_oSlotMutex);
};

// The process's block.
ProcessGlobals& globals();
