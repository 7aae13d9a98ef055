#pragma once
// The driver, its ring and the decoders, opened and closed together.
// Open, close and frame reads belong to one thread; getStatus may be asked
// from any.

#include <atomic>
#include <cstdint>
#include <vector>

#include "plugin/DecodedScan.h"
#include "plugin/IoctlReader.h"
#include "plugin/StreamDataProvider.h"

namespace Device {

class EmbeddedDataProvider {
public:
  explicit EmbeddedDataProvider(bool debug);
  ~EmbeddedDataProvider();

  bool init();
  void close();
  bool getStatus() const { return m_open.load(); }

  bool readScan();
  DECODED_SCAN_t* getDecodedScan();
  const uint8_t* getCurrentScan() const { return m_stream.currentScan(); }
  // Copies the driver's descriptor text with its terminator; its length, or -1.
  int getDeviceXmlDescriptor(char* buffer, unsigned length);
  // One open, write and close of the driver's action file: bytes written, or -1.
  int writeDataToDevice(const std::vector<uint8_t>& bytes);
  const uint8_t* getFPGARegsCS0() { return m_reader.readFPGARegsCS0(); }

  EmbeddedDataProvider(const EmbeddedDataProvider&) = delete;
  EmbeddedDataProvider& operator=(const EmbeddedDataProvider&) = delete;

private:
  const bool m_debug;
  std::atomic<bool> m_open{false};
  IoctlReader m_reader;
  StreamDataProvider m_stream;  // reads through m_reader
};

}  // namespace Device
