#pragma once
// The driver's frame ring, mapped read-only: picks the next frame, finds its
// start, copies it out and decodes the copy. Nothing the driver or the ring
// says is trusted: geometry, write index and every frame are checked against
// the mapping and the frame's slot. The driver may rewrite a slot at any
// time, so the frame is read from the ring once, into the copy that the
// checks and the decoder see. Used by one thread (the host polls); only
// the driver requests below it are serialised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/AbstractScannerDecoder.h"
#include "plugin/IoctlReader.h"
#include "plugin/ScanPicture.h"
#include "utils/UniqueFd.h"

namespace Device {

class StreamDataProvider {
public:
  StreamDataProvider(IoctlReader& reader, bool debug);
  ~StreamDataProvider();

  bool initSharedMemory();
  void freeSharedMemory();
  void initDecoders();
  void freeDecoders();

  bool readScan();
  // The main container of the slot before params.writeIndex, or null; selects its decoder.
  const uint8_t* findDataInBuff(FPGA_USER_PARAMS_t& params);
  bool getScanData(FPGA_USER_PARAMS_t& params);

  static const uint8_t* findOffsetID(const uint8_t* data, size_t length, const uint8_t* pattern,
                                     size_t patternLength);
  // Whether a driver answer describes a ring inside `mappedLength` bytes.
  static bool ringGeometryOk(const FPGA_USER_PARAMS_t& params, uint64_t mappedLength);

  DECODED_SCAN_t* decodedScan() { return m_decoded.get(); }
  const uint8_t* currentScan() const { return m_currentScan; }
  bool isMapped() const { return m_ring != nullptr; }
  uint32_t lastWriteIndex() const { return m_lastWriteIndex; }
  int32_t idOffset() const { return m_idOffset; }

  StreamDataProvider(const StreamDataProvider&) = delete;
  StreamDataProvider& operator=(const StreamDataProvider&) = delete;

private:
  bool checkGeometry(const FPGA_USER_PARAMS_t& params, uint64_t mappedLength) const;

  const bool m_debug;
  IoctlReader& m_reader;
  UniqueFd m_memFd;
  const uint8_t* m_ring = nullptr;
  size_t m_ringLength = 0;
  std::vector<std::shared_ptr<AbstractScannerDecoder>> m_decoders;
  std::shared_ptr<AbstractScannerDecoder> m_current;
  uint32_t m_lastWriteIndex = 0;
  int32_t m_idOffset = 0;
  M2_GL_PIC_t m_pic{};
  std::vector<uint8_t> m_snapshot;  // the frame in decoding, as read from the ring
  std::unique_ptr<DECODED_SCAN_t> m_decoded;
  const uint8_t* m_currentScan = nullptr;
};

}  // namespace Device
