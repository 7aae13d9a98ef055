/*
 * Holds one decoded frame in a single flat record: frame-wide values first, then a fixed grid of
 * peaks by column, then the column count. A decoder fills the record, and it is handed out by
 * pointer. Resetting it clears only a few header fields, so the grid keeps older values until a
 * decode overwrites them.
 */
#pragma once
// The decoded scan as the host reads it: the host reads these records by
// offset, so their layout is fixed and checked below.

#include <cstddef>
#include <cstdint>

// Both bounds are part of the layout: changing either one moves columnCount and changes the
// record's size.
constexpr uint32_t SCAN_MAX_COLUMNS = 2048;
constexpr uint32_t SCAN_MAX_PEAKS = 4;

struct DECODED_PEAK_t {
  uint8_t valid;
  uint8_t reserved0[3];
  uint32_t position;       // raw position, or w0 of a linearised sample
  double positionValue;    // the same as a double (linearised frames)
  uint8_t reserved1[8];
  uint32_t intensity;
  uint32_t width;
  uint32_t rawField3;
  uint8_t reserved2[4];
  float x;
  float z;
};

struct DECODED_SCAN_t {
  uint8_t scannerState;
  uint8_t reserved0;
  uint16_t pictureCounter;
  uint32_t timestamp;
  uint32_t encoder;
  uint8_t temperature;
  uint8_t temperatureLaser;
  uint8_t ioState;
  uint8_t reserved1;
  uint32_t acquisitionLineTime;
  uint32_t valid;
  uint32_t peakCount;
  uint8_t hasActiveZ;
  uint8_t hasIntensity;
  uint8_t hasWidth;
  uint8_t hasField3;
  uint8_t hasActiveX;
  uint8_t isLinearized;
  // Fills bytes 34 to 103, so the grid starts at 104, a multiple of the 8 bytes that the double in
  // each peak is aligned to.
  uint8_t reserved2[70];
  // Column first, then peak: peak 1 of column 10 is entry 10 * 4 + 1 = 41 and starts at byte 104 +
  // 41 * 48 = 2072.
  DECODED_PEAK_t peaks[SCAN_MAX_COLUMNS][SCAN_MAX_PEAKS];
  uint32_t columnCount;
};

static_assert(sizeof(DECODED_PEAK_t) == 48, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, valid) == 0, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, position) == 4, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, positionValue) == 8, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, intensity) == 24, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, width) == 28, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, rawField3) == 32, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, x) == 40, "DECODED_PEAK_t layout");
static_assert(offsetof(DECODED_PEAK_t, z) == 44, "DECODED_PEAK_t layout");

// The grid takes 2048 * 4 * 48 = 393216 bytes, so columnCount sits at 104 + 393216 = 393320. It
// ends at 393324, and four bytes of tail padding round the size up to a multiple of 8.
static_assert(sizeof(DECODED_SCAN_t) == 393328, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, scannerState) == 0, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, pictureCounter) == 2, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, timestamp) == 4, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, encoder) == 8, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, temperature) == 12, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, temperatureLaser) == 13, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, ioState) == 14, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, acquisitionLineTime) == 16, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, valid) == 20, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, peakCount) == 24, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, hasActiveZ) == 28, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, hasIntensity) == 29, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, hasWidth) == 30, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, hasField3) == 31, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, hasActiveX) == 32, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, isLinearized) == 33, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, peaks) == 104, "DECODED_SCAN_t layout");
static_assert(offsetof(DECODED_SCAN_t, columnCount) == 393320, "DECODED_SCAN_t layout");
