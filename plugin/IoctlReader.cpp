/*
 * Owns the FPGA driver's file descriptor and sends the driver requests for user parameters, the
 * XML description and the registers. A read sets the leading words of a record, hands the record
 * to ioctl under the one mutex and checks the answer before reporting success. The XML and
 * register records are allocated once and reused, so a returned pointer shows the bytes of the
 * latest request. openDevice must have succeeded first; without a descriptor the reads log an
 * error and return null or the parameters as last stored.
 */
#include "plugin/IoctlReader.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plugin/Log.h"

namespace Device {
namespace {

// Copied with memcpy because a record is a plain byte array, where a cast to uint32_t* would break
// the aliasing rules.
void putWord(uint8_t* record, uint32_t offset, uint32_t value) {
  std::memcpy(record + offset, &value, sizeof value);
}

uint32_t getWord(const uint8_t* record, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

// The trailing parentheses zero both records, so no request sends indeterminate bytes.
IoctlReader::IoctlReader(bool debug)
    : m_debug(debug),
      m_regs(new uint8_t[Fpga::REGS_RECORD_SIZE]()),
      m_xml(new uint8_t[Fpga::XML_RECORD_SIZE]()) {}

IoctlReader::~IoctlReader() { closeDevice(); }

bool IoctlReader::openDevice() {
  MutexLock lock(m_mutex);
  m_fd.reset();  // first: a driver may take one opener at a time
  m_fd.reset(::open(Fpga::DEVICE_PATH, O_RDWR));
  if (!m_fd.isValid()) {
    KESTREL_LOG(LOG_ERROR, "FPGA device \"%s\" opening failed (\"%s\")", Fpga::DEVICE_PATH,
                std::strerror(errno));
    return false;
  }
  if (m_debug) KESTREL_LOG(LOG_TRACE, "FPGA device \"%s\" opened", Fpga::DEVICE_PATH);
  return true;
}

bool IoctlReader::isOpen() const {
  MutexLock lock(m_mutex);
  return m_fd.isValid();
}

void IoctlReader::closeDevice() {
  MutexLock lock(m_mutex);
  m_fd.reset();
}

// Works on the caller's descriptor rather than m_fd, yet takes the same mutex, so it cannot
// overlap the reader's own requests. Methods that already hold the mutex use requestLocked.
int IoctlReader::driverIoctl(int fd, unsigned long request, void* record) {
  MutexLock lock(m_mutex);
  return ::ioctl(fd, request, record);
}

int IoctlReader::requestLocked(unsigned long request, void* record) {
  return ::ioctl(m_fd.get(), request, record);
}

FPGA_USER_PARAMS_t IoctlReader::getDriverData(bool* ok) {
  if (ok) *ok = false;
  MutexLock lock(m_mutex);
  if (!m_fd.isValid()) {
    KESTREL_LOG(LOG_ERROR, "getDriverData(): Driver params reader is not ready");
    return m_userParams;
  }
  // This word carries the record size in and the ready mark out, so it must be set again before
  // each request or the last answer would be sent as the size.
  m_userParams.magicId = Fpga::USER_PARAMS_SIZE;
  if (requestLocked(Fpga::REQUEST_USER_PARAMS, &m_userParams) < 0) {
    // Saved at once, since the logging call may change errno.
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "FPGA driver not ready - get user params fail (%d: \"%s\")", error,
                std::strerror(error));
  } else if (m_userParams.magicId != Fpga::READY_MAGIC) {
    KESTREL_LOG(LOG_ERROR, "FPGA driver not ready - FPGA driver return wrong \"magic id\" (%u)",
                m_userParams.magicId);
  } else if (ok) {
    *ok = true;
  }
  return m_userParams;
}

const uint8_t* IoctlReader::readXmlDescriptor() {
  MutexLock lock(m_mutex);
  if (!m_fd.isValid()) {
    KESTREL_LOG(LOG_ERROR, "readXmlDescriptor(): Driver params reader is not ready");
    return nullptr;
  }
  uint8_t* record = m_xml.get();
  putWord(record, 0, Fpga::XML_RECORD_SIZE);
  putWord(record, 8, 0);
  if (requestLocked(Fpga::REQUEST_XML_DESCRIPTOR, record) < 0) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Get xml descriptor fail (%d: \"%s\")", error, std::strerror(error));
    return nullptr;
  }
  // The driver's text must end inside the record; nothing past it is ever read.
  const size_t room = Fpga::XML_RECORD_SIZE - Fpga::XML_TEXT_OFFSET;
  if (!std::memchr(record + Fpga::XML_TEXT_OFFSET, 0, room)) {
    KESTREL_LOG(LOG_ERROR, "Get xml descriptor fail: text not terminated within %u bytes",
                static_cast<unsigned>(room));
    return nullptr;
  }
  return record;
}

const uint8_t* IoctlReader::readFPGARegsCS0() {
  MutexLock lock(m_mutex);
  if (!m_fd.isValid()) {
    KESTREL_LOG(LOG_ERROR, "readFPGARegsCS0(): Driver params reader is not ready");
    return nullptr;
  }
  uint8_t* record = m_regs.get();
  putWord(record, 0, Fpga::REGS_RECORD_SIZE);
  putWord(record, 4, 0);
  if (requestLocked(Fpga::REQUEST_REGS_CS0, record) < 0) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Get regs fail (%d: \"%s\")", error, std::strerror(error));
    return nullptr;
  }
  // The size written to word 0 must have been replaced by the ready mark; otherwise the register
  // bytes are not handed out.
  const uint32_t answer = getWord(record, 0);
  if (answer != Fpga::READY_MAGIC) {
    KESTREL_LOG(LOG_ERROR, "FPGA driver return wrong id (%u)", answer);
    return nullptr;
  }
  return record + Fpga::REGS_DATA_OFFSET;
}

}  // namespace Device
