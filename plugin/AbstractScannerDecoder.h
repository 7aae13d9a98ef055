#pragma once
// Base of the frame decoders. A decoder is used by one thread at a time: the
// frame reader that owns it.

#include <cstdint>

#include "plugin/DecodedScan.h"
#include "plugin/ScanPicture.h"

namespace Device {

class AbstractScannerDecoder {
public:
  AbstractScannerDecoder() = default;
  virtual ~AbstractScannerDecoder();

  // The bytes that mark this decoder's main container, and their number.
  virtual const uint8_t* containerScanID() const = 0;
  virtual unsigned containerLengthID() const = 0;
  // The chain's length from its main container header (at least 8 readable
  // bytes); above 0 when the frame is taken.
  virtual int validateScanHeader(const void* frame) = 0;
  // 1: decoded; -22: broken chain; otherwise the record's `valid` word.
  // pic->mainContainer must have pic->scanLength readable bytes.
  virtual int decodeScanData(M2_GL_PIC_t* pic, DECODED_SCAN_t* scan) = 0;

  void SetDebugParams(bool debug, uint32_t value);

  static void resetDecodedFrameScan(DECODED_SCAN_t* scan);
  static void fillFloatBuffer(float* buffer, float value, unsigned n);
  // result[i] = d[i] + a[i] * b[i] for every i below n; result may alias b or d.
  static void fMulAddLoop(const float* a, const float* b, const float* d, float* result, unsigned n);

  AbstractScannerDecoder(const AbstractScannerDecoder&) = delete;
  AbstractScannerDecoder& operator=(const AbstractScannerDecoder&) = delete;

protected:
  bool m_debug = false;
  uint32_t m_debugValue = 0;
};

}  // namespace Device
