#pragma once
// Decoder of the scanner's container chain (main container id 0x021A01FF).
// Every buffer is made here once: decoding a frame allocates nothing.

#include "plugin/AbstractScannerDecoder.h"

namespace Device {

class ScannerDecoderTK : public AbstractScannerDecoder {
public:
  ScannerDecoderTK();

  const uint8_t* containerScanID() const override;
  unsigned containerLengthID() const override;
  int validateScanHeader(const void* frame) override;
  int decodeScanData(M2_GL_PIC_t* pic, DECODED_SCAN_t* scan) override;

  bool scaleLoaded() const { return m_scaleLoaded; }

private:
  // Sizes of the scan containers as the walk checked them. The decoders use
  // these, never the size words again: the frame may change under them.
  struct CheckedSizes {
    uint32_t scanRaw = 0;
    uint32_t scanLin = 0;
  };

  int walkChain(M2_GL_PIC_t* pic, uint16_t* pictureCounter, CheckedSizes* sizes);
  void loadScale(const uint8_t* payload);
  int decodeRaw(const uint8_t* container, uint32_t size, DECODED_SCAN_t* scan);
  int decodeLinearised(const M2_GL_PIC_t& pic, uint32_t linSize, uint16_t pictureCounter,
                       DECODED_SCAN_t* scan);

  // Scale values come from the first frame that carries them, for the decoder's life.
  bool m_scaleLoaded = false;
  alignas(16) float m_s0[SCAN_MAX_COLUMNS];
  alignas(16) float m_s1[SCAN_MAX_COLUMNS];
  alignas(16) float m_s2[SCAN_MAX_COLUMNS];
  alignas(16) float m_s3[SCAN_MAX_COLUMNS];
  alignas(16) float m_x[SCAN_MAX_COLUMNS];
  alignas(16) float m_z[SCAN_MAX_COLUMNS];
};

}  // namespace Device
