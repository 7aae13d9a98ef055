#pragma once
// Placeholder for the other frame format: it recognises the format's id and
// decodes nothing. The plug-in does not create one.

#include "plugin/AbstractScannerDecoder.h"

namespace Device {

class ScannerDecoderGL : public AbstractScannerDecoder {
public:
  const uint8_t* containerScanID() const override;
  unsigned containerLengthID() const override;
  int validateScanHeader(const void* frame) override;
  int decodeScanData(M2_GL_PIC_t* pic, DECODED_SCAN_t* scan) override;
};

}  // namespace Device
