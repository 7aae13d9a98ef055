#pragma once
// Frames the decoder tests use, with what decoding each must give; they also
// seed the fuzz corpus.

#include <string>
#include <vector>

#include "tests/plugin/support/FrameBuilder.h"

namespace kestrel_test {

struct SampleFrame {
  std::string name;
  Bytes bytes;
  int decodeResult;      // of decodeScanData on a fresh decoder
  uint32_t columnCount;  // when decoded
};

const std::vector<SampleFrame>& sampleFrames();

}  // namespace kestrel_test
