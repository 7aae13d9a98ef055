/*
 * Resets the one process-wide recording state word by word, so another thread can see it half
 * reset.
 */
#include "platform/idata/TeachPlusRecord.h"

void cTeachPlusRecord::vInit() { vInit(0); }

void cTeachPlusRecord::vInit(uint32_t count) {
  captureState.store(0);
  transferState.store(0);
  active.store(0);
  pendingCount.store(count);
  ticks.store(0);
}

cTeachPlusRecord* getTPRecord() {
  static cTeachPlusRecord record;
  return &record;
}
