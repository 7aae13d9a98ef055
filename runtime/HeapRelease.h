#pragma once
// The allocator keeps the heap a large load or reply freed for the next one;
// a device with a few hundred megabytes wants it back once the work is done.

// Fixed limits in place of the allocator's own, which rise after each large
// block freed until tens of megabytes stay: blocks from 4 MiB on are mapped
// and unmapped on their own, and more than 1 MiB free at the end of an arena
// goes back at once. Call before threads start.
void vSetHeapLimits();

// Returns the free pages of every arena to the system. Safe on any thread;
// cheap when little is free.
void vReleaseFreeHeap();
