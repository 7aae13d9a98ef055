#pragma once
// The largest sensible number of samples of one recording: the raw image data
// of the whole recording stays within 2^30 bytes and the count within 10000.
// Computed in 64 bits, so no size can wrap into a small product.

#include <cstdint>

class IData;
class IDataImage;

constexpr uint32_t kRecordingLimitMax = 10000;
constexpr uint64_t kRecordingBytesMax = 1ull << 30;

// Bytes per pixel 3 for the formats 2, 3, 4, 5 and 7, 1 for 1 and 6; `fallback`
// for any other format, a size that is not positive or a product of 0.
uint32_t u32LimitFromImage(int64_t width, int64_t height, int format, uint32_t fallback);
uint32_t u32LimitFromImage(const IDataImage& image, uint32_t fallback);
// From the tree's input device, else its camera's current picture; 0 for
// neither (or a null tree). The caller holds the tree.
uint32_t u32RecordingLimit(IData* root);
