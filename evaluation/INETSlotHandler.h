#pragma once
// The cache of the four industrial-ethernet slots. No industrial-ethernet side
// exists here, so nothing is ever sent; only the message-agent thread uses it.

#include <array>
#include <cstdint>

#include "platform/idata/ProcessGlobals.h"

class BoundedChannel;

class INETSlotHandler {
 public:
  static constexpr std::size_t kSlots = 4;

  struct SlotState {
    int64_t words[3];
  };

  INETSlotHandler() { resetCache(); }

  // Every image byte 0xFF and every state word -1: nothing counts as sent.
  void resetCache();
  // Would offer changed slots to the industrial-ethernet side.
  void check_newINETData(BoundedChannel&) {}

  const st_slot& image(std::size_t slot) const { return m_aImages[slot]; }
  const SlotState& state(std::size_t slot) const { return m_aStates[slot]; }

 private:
  std::array<st_slot, kSlots> m_aImages;
  std::array<SlotState, kSlots> m_aStates;
};
