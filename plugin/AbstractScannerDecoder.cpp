#include "plugin/AbstractScannerDecoder.h"

#include <cstring>

namespace Device {
namespace {

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* at) {
  Float4 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

AbstractScannerDecoder::~AbstractScannerDecoder() = default;

void AbstractScannerDecoder::SetDebugParams(bool debug, uint32_t value) {
  m_debug = debug;
  m_debugValue = value;
}

void AbstractScannerDecoder::resetDecodedFrameScan(DECODED_SCAN_t* scan) {
  // Only these four: the record is large and the rest is overwritten by the decode.
  scan->pictureCounter = 0;
  scan->peakCount = 0;
  scan->valid = 0;
  scan->isLinearized = 0;
}

void AbstractScannerDecoder::fillFloatBuffer(float* buffer, float value, unsigned n) {
  const Float4 v = {value, value, value, value};
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(buffer + i, &v, sizeof v);
  for (; i < n; ++i) buffer[i] = value;
}

void AbstractScannerDecoder::fMulAddLoop(const float* a, const float* b, const float* d, float* result,
                                         unsigned n) {
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) {
    const Float4 r = load4(d + i) + load4(a + i) * load4(b + i);
    std::memcpy(result + i, &r, sizeof r);
  }
  // The columns past the last group of four get the same value.
  for (; i < n; ++i) result[i] = d[i] + a[i] * b[i];
}

}  // namespace Device
