// Fuzz target: one frame, as the frame reader hands it to the decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/stelog/SystemLogger.h"
#include "plugin/ScanParsers.h"
#include "plugin/ScannerDecoderTK.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ns_log::SystemLogger::getInstance().setLevel(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto scan = std::make_unique<DECODED_SCAN_t>();
  // Exactly the frame's bytes on the heap, so that any read past them is caught.
  std::vector<uint8_t> frame(data, data + size);
  Device::ParseContainerStructure(frame.data(), static_cast<uint32_t>(frame.size()));
  if (frame.size() < 8) return 0;

  auto decoder = std::make_unique<Device::ScannerDecoderTK>();
  const int length = decoder->validateScanHeader(frame.data());
  if (length <= 0 || static_cast<size_t>(length) > frame.size()) return 0;
  M2_GL_PIC_t pic{};
  pic.frame = pic.mainContainer = frame.data();
  pic.scanLength = length;
  pic.decoded = scan.get();
  // Twice: the second frame meets scale values loaded by the first.
  for (int pass = 0; pass < 2; ++pass) {
    M2_GL_PIC_t again = pic;
    if (decoder->decodeScanData(&again, scan.get()) == 1 && scan->columnCount > SCAN_MAX_COLUMNS) __builtin_trap();
  }
  return 0;
}
