#pragma once
// The handle of the FPGA driver and its three request records.

#include <cstdint>
#include <memory>

#include "plugin/FpgaDriver.h"
#include "utils/Mutex.h"
#include "utils/UniqueFd.h"

namespace Device {

class IoctlReader {
public:
  explicit IoctlReader(bool debug);
  ~IoctlReader();

  bool openDevice();
  void closeDevice();
  bool isOpen() const;

  // The request under the reader's mutex.
  int driverIoctl(int fd, unsigned long request, void* record);

  // A fresh copy of the user parameters; `ok` says whether the driver answered ready.
  FPGA_USER_PARAMS_t getDriverData(bool* ok);
  // The descriptor record (text from XML_TEXT_OFFSET, terminated within the
  // record), or null. Valid until the next descriptor request.
  const uint8_t* readXmlDescriptor();
  // REGS_DATA_SIZE register bytes, or null. Valid until the next register request.
  const uint8_t* readFPGARegsCS0();

  IoctlReader(const IoctlReader&) = delete;
  IoctlReader& operator=(const IoctlReader&) = delete;

private:
  int requestLocked(unsigned long request, void* record) REQUIRES(m_mutex);

  const bool m_debug;
  // Serialises every request.
  mutable Mutex m_mutex;
  UniqueFd m_fd GUARDED_BY(m_mutex);
  FPGA_USER_PARAMS_t m_userParams GUARDED_BY(m_mutex) = {};
  const std::unique_ptr<uint8_t[]> m_regs GUARDED_BY(m_mutex);  // REGS_RECORD_SIZE
  const std::unique_ptr<uint8_t[]> m_xml GUARDED_BY(m_mutex);  // XML_RECORD_SIZE
};

}  // namespace Device
