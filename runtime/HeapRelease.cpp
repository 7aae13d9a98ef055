/*
 * Thin calls into glibc's mallopt and malloc_trim; their results are ignored.
 */
#include "runtime/HeapRelease.h"

#include <malloc.h>

void vSetHeapLimits() {
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

void vReleaseFreeHeap() { ::malloc_trim(0); }
