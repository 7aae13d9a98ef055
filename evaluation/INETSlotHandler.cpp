/*
 * Fills the slot cache with its start pattern, also during construction.
 */
#include "evaluation/INETSlotHandler.h"

void INETSlotHandler::resetCache() {
  for (st_slot& image : m_aImages) image.bytes.fill(0xFF);
  for (SlotState& state : m_aStates) {
    for (int64_t& word : state.words) word = -1;
  }
}
