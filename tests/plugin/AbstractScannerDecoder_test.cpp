/*
 * Checks the decoder's static array helpers, its frame reset and the small GL decoder. The helpers
 * run at lengths on both sides of a multiple of four, over arrays with marker values past the end,
 * so a skipped tail and an overrun both show.
 */
#include "plugin/AbstractScannerDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plugin/ScannerDecoderGL.h"

namespace {

using Device::AbstractScannerDecoder;

// Lengths around the groups of four, and the full buffer.
const unsigned kLengths[] = {0, 1, 3, 4, 5, 7, 8, 1001, 2047, 2048};

TEST(AbstractScannerDecoder, FillFloatBufferFillsExactlyN) {
  for (unsigned n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<float> buffer(n + 5, -1.0f);
    AbstractScannerDecoder::fillFloatBuffer(buffer.data(), 2.5f, n);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(buffer[i], 2.5f) << i;
    for (unsigned i = n; i < n + 5; ++i) ASSERT_EQ(buffer[i], -1.0f) << i;
  }
}

TEST(AbstractScannerDecoder, MulAddCoversEveryElementAndNoMore) {
  for (unsigned n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<float> a(n + 4), b(n + 4), d(n + 4), result(n + 4, -7.0f);
    for (unsigned i = 0; i < n + 4; ++i) {
      // For i = 2 this gives a = 2.5, b = 2.5 and d = 102, so the result must be 108.25.
      a[i] = 0.5f + i;
      b[i] = 3.0f - 0.25f * i;
      d[i] = 100.0f + i;
    }
    AbstractScannerDecoder::fMulAddLoop(a.data(), b.data(), d.data(), result.data(), n);
    for (unsigned i = 0; i < n; ++i) ASSERT_FLOAT_EQ(result[i], d[i] + a[i] * b[i]) << i;
    for (unsigned i = n; i < n + 4; ++i) ASSERT_EQ(result[i], -7.0f) << i;

    // In place, as the decoder uses it; and on unaligned arrays.
    std::vector<float> inPlace(b.begin(), b.end());
    // Starting at element 1 moves every pointer one float off the start of its allocation. The
    // length needs the guard because n - 1 would wrap to a huge unsigned value at n = 0.
    AbstractScannerDecoder::fMulAddLoop(a.data() + 1, inPlace.data() + 1, d.data() + 1, inPlace.data() + 1,
                                        n > 0 ? n - 1 : 0);
    for (unsigned i = 1; i < n; ++i) ASSERT_FLOAT_EQ(inPlace[i], d[i] + a[i] * b[i]) << i;
  }
}

TEST(AbstractScannerDecoder, ResetClearsOnlyTheFrameMarkers) {
  auto scan = std::make_unique<DECODED_SCAN_t>();
  // With 0x5A in every byte, a field the reset leaves alone still reads as that pattern, which
  // tells it apart from a cleared one.
  std::memset(scan.get(), 0x5A, sizeof *scan);
  AbstractScannerDecoder::resetDecodedFrameScan(scan.get());
  EXPECT_EQ(scan->pictureCounter, 0);
  EXPECT_EQ(scan->peakCount, 0u);
  EXPECT_EQ(scan->valid, 0u);
  EXPECT_EQ(scan->isLinearized, 0);
  EXPECT_EQ(scan->timestamp, 0x5A5A5A5Au);
  EXPECT_EQ(scan->columnCount, 0x5A5A5A5Au);
  EXPECT_EQ(scan->peaks[2047][3].valid, 0x5A);
}

TEST(ScannerDecoderGL, RecognisesItsIdAndDecodesNothing) {
  Device::ScannerDecoderGL decoder;
  ASSERT_EQ(decoder.containerLengthID(), 2u);
  EXPECT_EQ(decoder.containerScanID()[0], 0x02);
  EXPECT_EQ(decoder.containerScanID()[1], 0x19);
  const uint8_t frame[16] = {0x02, 0x19, 0, 0, 16};
  EXPECT_EQ(decoder.validateScanHeader(frame), 0);
  M2_GL_PIC_t pic{};
  auto scan = std::make_unique<DECODED_SCAN_t>();
  EXPECT_EQ(decoder.decodeScanData(&pic, scan.get()), 0);
}

}  // namespace
