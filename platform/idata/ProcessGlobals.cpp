/*
 * Gives bounded word access to the slot bytes and exchanges whole slots under a lock, so readers
 * get no half-written image.
 */
#include "platform/idata/ProcessGlobals.h"

#include <cstring>
#include "utils/Mutex.h"

uint32_t st_slot::word(std::size_t index) const {
  uint32_t value = 0;
  // Index 519 ends exactly at byte 2080 and is the last valid one; 520 reads as 0.
  if ((index + 1) * sizeof value <= kSize) {
    std::memcpy(&value, &bytes[index * sizeof value], sizeof value);
  }
  return value;
}

void st_slot::setWord(std::size_t index, uint32_t value) {
  if ((index + 1) * sizeof value <= kSize) {
    std::memcpy(&bytes[index * sizeof value], &value, sizeof value);
  }
}

st_slot ProcessGlobals::slot() const {
  MutexLock lock(m_oSlotMutex);
  return m_oSlot;
}

void ProcessGlobals::setSlot(const st_slot& image) {
  MutexLock lock(m_oSlotMutex);
  m_oSlot = image;
}

ProcessGlobals& globals() {
  static ProcessGlobals instance;
  return instance;
}
