/*
 * Reports the two-byte id of its frame format; header validation and decoding return 0 and leave
 * their arguments untouched.
 */
#include "plugin/ScannerDecoderGL.h"

namespace Device {
namespace {

const uint8_t kScanId[] = {0x02, 0x19};  // 0x1902, little-endian

}  // namespace

const uint8_t* ScannerDecoderGL::containerScanID() const { return kScanId; }

unsigned ScannerDecoderGL::containerLengthID() const { return sizeof kScanId; }

int ScannerDecoderGL::validateScanHeader(const void*) { return 0; }

int ScannerDecoderGL::decodeScanData(M2_GL_PIC_t*, DECODED_SCAN_t*) { return 0; }

}  // namespace Device
