/*
 * Builds a fixed catalogue of named frames, both complete ones and ones with missing or unusual
 * containers, each stored with two numbers. The helpers each vary one aspect of a frame through
 * FrameBuilder, and the list hands the same entries to every caller.
 */
#include "tests/plugin/support/SampleFrames.h"

namespace kestrel_test {
namespace {

Bytes linear(uint32_t columns, uint8_t peaks = 1) {
  LinearFrame f;
  f.columns = columns;
  f.peaks = peaks;
  return linearFrame(f);
}

Bytes onlyZ() {
  LinearScan scan;
  scan.columns = 9;
  scan.codes[0] = CODE_Z;
  scan.codes[1] = CODE_INTENSITY;
  // LinearScan fills all four codes by default, so the unused two must be cleared.
  scan.codes[2] = scan.codes[3] = 0;
  return FrameBuilder().general(3).roi().scale(1, 2, 3, 4).linear(scan).crc().build();
}

// The extra container, 16 zero bytes under the given id, sits in an otherwise ordinary frame, so
// only the id differs between callers.
Bytes withContainer(uint32_t id) {
  LinearScan scan;
  scan.columns = 16;
  return FrameBuilder().general(9).container(id, Bytes(16)).roi().scale(1, 1, 1, 1).linear(scan).crc().build();
}

Bytes withoutGeneral() {
  LinearScan scan;
  scan.columns = 16;
  return FrameBuilder().roi().scale(1, 1, 1, 1).linear(scan).crc().build();
}

Bytes crcInTheMiddle() {
  LinearScan scan;
  scan.columns = 8;
  return FrameBuilder().general(12).crc(0x1111).roi().scale(1, 1, 1, 1).linear(scan).crc(0x2222).build();
}

Bytes rawAllPeaks() {
  RawScan raw;
  raw.peakMask = 0xF;
  // Four peaks of 6 bytes make 24 bytes a column, for 40 columns.
  for (int i = 0; i < 24 * 40; ++i) raw.data.push_back(static_cast<uint8_t>(i * 13));
  return FrameBuilder().general(4).fpgaRegisters(1, 99, false).statistic(30, 31).raw(raw).crc().build();
}

}  // namespace

const std::vector<SampleFrame>& sampleFrames() {
  // Built on the first call only; the returned reference stays valid until the program exits.
  static const std::vector<SampleFrame> frames = {
      {"linear-3000", linear(3000), 1, 2048},
      {"linear-1001", linear(1001), 1, 1001},
      {"linear-3-peaks", linear(64, 3), 1, 64},
      {"linear-no-peaks", linear(100, 0), 1, 100},
      {"linear-only-z", onlyZ(), 1, 9},
      {"linear-crc-in-the-middle", crcInTheMiddle(), 1, 8},
      {"raw-300", rawFrame(5, 300), 1, 300},
      {"raw-all-peaks", rawAllPeaks(), 1, 40},
      {"no-general", withoutGeneral(), -22, 0},
      {"camera-one-channel", withContainer(0x021A0502), -22, 0},
      {"lin-general", withContainer(0x00000001), -22, 0},
      {"unknown-id", withContainer(0x0BADBEEF), -22, 0},
      {"no-crc", FrameBuilder().general(1).roi().build(), -22, 0},
      {"no-companions", FrameBuilder().general(1).crc().build(), 0, 0},
  };
  return frames;
}

}  // namespace kestrel_test
