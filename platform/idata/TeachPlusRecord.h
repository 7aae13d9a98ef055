#pragma once
// The process-wide state of a teach-plus recording: which runs the run engine
// records and hands to the command side. Read and written by several threads
// without a lock, so every word is atomic.

#include <atomic>
#include <cstdint>

class cTeachPlusRecord {
 public:
  // Capture states the run engine acts on.
  static constexpr uint32_t kCaptureIdle = 0;
  static constexpr uint32_t kCaptureRequested = 1;
  static constexpr uint32_t kCaptureRunning = 2;
  static constexpr uint32_t kCaptureDone = 3;
  // Transfer states.
  static constexpr uint32_t kTransferPending = 6;
  static constexpr uint32_t kTransferStamped = 4;

  // Every word back to 0.
  void vInit();
  // As vInit, with `count` samples still to record.
  void vInit(uint32_t count);

  std::atomic<uint32_t> captureState{0};   // atomic
  std::atomic<uint32_t> transferState{0};  // atomic
  std::atomic<uint32_t> active{0};         // atomic; 1: each recorded run goes to the command side
  std::atomic<uint32_t> pendingCount{0};   // atomic
  std::atomic<uint32_t> ticks{0};          // atomic; clock() when the transfer was stamped
};

cTeachPlusRecord* getTPRecord();
