/*
 * Brings up the driver, the shared memory ring and the decoders as one unit, and takes them down
 * in reverse order. The open flag is set only after the device and the ring are available, and
 * frame reads are refused without it. The descriptor read and the parameter write do not look at
 * the flag.
 */
#include "plugin/EmbeddedDataProvider.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plugin/Log.h"
#include "utils/UniqueFd.h"

namespace Device {

EmbeddedDataProvider::EmbeddedDataProvider(bool debug)
    : m_debug(debug), m_reader(debug), m_stream(m_reader, debug) {}

EmbeddedDataProvider::~EmbeddedDataProvider() {
  if (m_open) close();
}

bool EmbeddedDataProvider::init() {
  if (m_open) close();
  if (!m_reader.openDevice()) {
    // The flag is still false here, so the destructor would not release anything; a failed start
    // has to clean up itself.
    close();
    return false;
  }
  if (!m_stream.initSharedMemory()) {
    KESTREL_LOG(LOG_ERROR, "Can't attach to SHM buffer memory!");
    close();
    return false;
  }
  m_stream.initDecoders();
  m_open = true;
  return true;
}

void EmbeddedDataProvider::close() {
  if (m_debug) KESTREL_LOG(LOG_TRACE, "Stop update cache, Detach SHM buffer, close FPGA Device, clear decoders");
  // Cleared first, so another thread asking getStatus sees closed before the ring is released.
  m_open = false;
  m_stream.freeDecoders();
  m_stream.freeSharedMemory();
  m_reader.closeDevice();
}

bool EmbeddedDataProvider::readScan() { return m_open && m_stream.readScan(); }

DECODED_SCAN_t* EmbeddedDataProvider::getDecodedScan() { return m_open ? m_stream.decodedScan() : nullptr; }

int EmbeddedDataProvider::getDeviceXmlDescriptor(char* buffer, unsigned length) {
  const uint8_t* record = m_reader.readXmlDescriptor();
  if (!record || !buffer) return -1;
  const char* text = reinterpret_cast<const char*>(record + Fpga::XML_TEXT_OFFSET);
  const size_t n = strnlen(text, Fpga::XML_RECORD_SIZE - Fpga::XML_TEXT_OFFSET);
  // Room for the terminator is required: a text of 100 characters needs a length of at least 101
  // and returns 100.
  if (length < n + 1) return -1;
  std::memcpy(buffer, text, n + 1);
  return static_cast<int>(n);
}

int EmbeddedDataProvider::writeDataToDevice(const std::vector<uint8_t>& bytes) {
  // A local descriptor: writes from several threads do not share one.
  const UniqueFd fd(::open(Fpga::ACTION_PATH, O_WRONLY));
  if (!fd.isValid()) {
    // Saved before logging, since later library calls may change errno.
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "device \"%s\" opening failed (%d: \"%s\")", Fpga::ACTION_PATH, error,
                std::strerror(error));
    return -1;
  }
  const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
  if (written < 0) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Write param fail (%d: \"%s\")", error, std::strerror(error));
    return -1;
  }
  return static_cast<int>(written);
}

}  // namespace Device
