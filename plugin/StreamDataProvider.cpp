/*
 * Turns the driver's frame ring into at most one decoded scan per poll. initSharedMemory and
 * initDecoders must both have run before readScan can deliver. readScan asks the driver for its
 * write index and chooses a slot; getScanData has findDataInBuff locate the frame there and set
 * m_current to the matching decoder, then copies and decodes it. Two values carry over between
 * polls: the last index handled, and the offset where a frame was last found away from its slot's
 * start.
 */
#include "plugin/StreamDataProvider.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plugin/Log.h"
#include "plugin/ScanContainers.h"
#include "plugin/ScannerDecoderTK.h"

namespace Device {
namespace {

// Beyond this many pending frames the reader jumps to the newest one.
constexpr uint32_t kMaxCatchUp = 30;

// For log lines only: a 64-bit address loses its upper half.
unsigned addressOf(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

StreamDataProvider::StreamDataProvider(IoctlReader& reader, bool debug)
    : m_debug(debug), m_reader(reader), m_decoded(new DECODED_SCAN_t()) {}

StreamDataProvider::~StreamDataProvider() {
  freeDecoders();
  freeSharedMemory();
}

// The product is taken in 64 bits: 65536 slots of 65536 bytes would wrap to 0 in 32 bits and pass.
bool StreamDataProvider::ringGeometryOk(const FPGA_USER_PARAMS_t& params, uint64_t mappedLength) {
  return params.bufferCount > 0 && params.frameSize > 0 && params.writeIndex < params.bufferCount &&
         static_cast<uint64_t>(params.bufferCount) * params.frameSize <= mappedLength;
}

bool StreamDataProvider::checkGeometry(const FPGA_USER_PARAMS_t& params, uint64_t mappedLength) const {
  if (ringGeometryOk(params, mappedLength)) return true;
  KESTREL_LOG(LOG_ERROR, "Driver: bad ring geometry (%u slots of %u bytes, write index %u, mapping %u bytes)",
              params.bufferCount, params.frameSize, params.writeIndex, static_cast<unsigned>(mappedLength));
  return false;
}

// A call that fails after the opening keeps the descriptor, so further calls return false until
// freeSharedMemory has run.
bool StreamDataProvider::initSharedMemory() {
  if (m_memFd.isValid()) return false;
  m_memFd.reset(::open(Fpga::MEMORY_PATH, O_RDWR | O_SYNC));
  if (!m_memFd.isValid()) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Couldn't open %s (%d): %s", Fpga::MEMORY_PATH, error, std::strerror(error));
    return false;
  }
  if (m_debug) KESTREL_LOG(LOG_TRACE, "Mem device \"%s\" opened", Fpga::MEMORY_PATH);

  bool ok = false;
  const FPGA_USER_PARAMS_t params = m_reader.getDriverData(&ok);
  if (!ok) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Driver: failed get user params (%d): %s", error, std::strerror(error));
    return false;
  }
  // Frames written before the opening are never read.
  m_lastWriteIndex = params.writeIndex;
  if (params.shmPhysicalAddress == 0) {
    KESTREL_LOG(LOG_ERROR, "Driver: no SHM physical address");
    return false;
  }
  // Later answers are checked against the length mapped below, not against a newer shmSize.
  if (!checkGeometry(params, params.shmSize)) return false;

  void* mapped = ::mmap(nullptr, params.shmSize, PROT_READ, MAP_SHARED, m_memFd.get(),
                        static_cast<off_t>(params.shmPhysicalAddress));
  if (mapped == MAP_FAILED) {
    const int error = errno;
    KESTREL_LOG(LOG_ERROR, "Mmap SHM buffer failed (%d): %s", error, std::strerror(error));
    m_ring = nullptr;
    return false;
  }
  m_ring = static_cast<const uint8_t*>(mapped);
  m_ringLength = params.shmSize;
  m_snapshot.reserve(params.frameSize);
  if (m_debug) {
    KESTREL_LOG(LOG_TRACE, "Mmap sucessful!");
    KESTREL_LOG(LOG_TRACE, "SHM buffer physical address mapped to virtual: 0x%08X -> 0x%08X",
                params.shmPhysicalAddress, addressOf(m_ring));
  }
  return true;
}

void StreamDataProvider::freeSharedMemory() {
  if (m_ring) ::munmap(const_cast<uint8_t*>(m_ring), m_ringLength);
  m_ring = nullptr;
  m_ringLength = 0;
  m_currentScan = nullptr;
  m_memFd.reset();
}

void StreamDataProvider::initDecoders() { m_decoders.push_back(std::make_shared<ScannerDecoderTK>()); }

void StreamDataProvider::freeDecoders() {
  // m_current shares ownership: without this reset its decoder would outlive the cleared list.
  m_current.reset();
  m_decoders.clear();
}

bool StreamDataProvider::readScan() {
  if (!m_ring) return false;
  bool ok = false;
  FPGA_USER_PARAMS_t params = m_reader.getDriverData(&ok);
  if (!ok || !checkGeometry(params, m_ringLength)) return false;

  const uint32_t slots = params.bufferCount;
  // Adding slots first keeps the unsigned difference from wrapping below zero. With 8 slots, last
  // index 6 and write index 2, (8 + 2 - 6) % 8 gives 4 pending; the index then becomes 7 and slot
  // 6, the oldest unread, is read.
  const uint32_t pending = (slots + params.writeIndex - m_lastWriteIndex) % slots;
  if (pending == 0) return false;
  // A few behind: read them one by one, in order. Far behind: drop to the newest.
  if (pending >= 2 && pending <= kMaxCatchUp) params.writeIndex = (m_lastWriteIndex + 1) % slots;
  const bool taken = getScanData(params);
  // Moves on even when the frame was not taken: a rejected frame is skipped, not tried again at
  // the next poll.
  m_lastWriteIndex = params.writeIndex;
  return taken;
}

const uint8_t* StreamDataProvider::findDataInBuff(FPGA_USER_PARAMS_t& params) {
  m_current.reset();
  if (!m_ring || !ringGeometryOk(params, m_ringLength)) return nullptr;
  const uint32_t slots = params.bufferCount;
  // The frame lies one slot before the index: write index 0 of 8 slots means slot 7.
  const uint32_t slot = (slots + params.writeIndex - 1) % slots;
  const uint8_t* slotStart = m_ring + static_cast<size_t>(slot) * params.frameSize;
  const uint8_t* slotEnd = slotStart + params.frameSize;
  const uint8_t* searchStart = slotStart + (m_idOffset > 0 ? m_idOffset : 0);
  // The frame size may have shrunk since the offset was stored; without this limit the length
  // below would wrap.
  if (searchStart > slotEnd) searchStart = slotEnd;
  if (m_debug) {
    KESTREL_LOG(LOG_TRACE, "### Buf [%u] from %u, fs %u ###", slot, slots, params.frameSize);
    KESTREL_LOG(LOG_TRACE, "[%u] buff_ptr=0x%X, add_ofs=0x%X, buff_corr_ptr=0x%X", slot, addressOf(slotStart),
                static_cast<unsigned>(m_idOffset), addressOf(searchStart));
    KESTREL_LOG(LOG_TRACE, "[%u] buff_ptr=0x%X, id=0x%08X | [%u+1] buff_ptr=0x%X", slot, addressOf(slotStart),
                params.frameSize >= 4 ? loadLE<uint32_t>(slotStart) : 0u, slot, addressOf(slotEnd));
  }

  // The search stays inside the slot: a frame never reaches into its neighbour.
  const size_t length = static_cast<size_t>(slotEnd - searchStart);
  for (const auto& decoder : m_decoders) {
    const uint8_t* match =
        findOffsetID(searchStart, length, decoder->containerScanID(), decoder->containerLengthID());
    if (m_debug) {
      KESTREL_LOG(LOG_TRACE, "[%u] buff_corr_ptr=0x%X, scan_offset = 0x%X", slot, addressOf(searchStart),
                  match ? addressOf(match) : 0u);
    }
    if (!match) continue;
    m_current = decoder;
    if (match != searchStart) {
      // An offset is stored only when none was set. If the id turns up beyond a stored one, that
      // is dropped: frames at 64, then 96, give 64, then 0, and the next search starts at the slot
      // start.
      m_idOffset = m_idOffset <= 0 ? static_cast<int32_t>(match - slotStart) : 0;
    }
    return match;
  }
  // A frame that moved towards the slot start is searched for from the start next time.
  m_idOffset = 0;
  return nullptr;
}

const uint8_t* StreamDataProvider::findOffsetID(const uint8_t* data, size_t length, const uint8_t* pattern,
                                                size_t patternLength) {
  // A length below the pattern's must stop here, or the subtraction below would wrap. With 10
  // bytes and a pattern of 4, the last position tried is 6.
  if (!data || !pattern || length < patternLength) return nullptr;
  for (size_t at = 0; at <= length - patternLength; ++at) {
    if (std::memcmp(data + at, pattern, patternLength) == 0) return data + at;
  }
  return nullptr;
}

bool StreamDataProvider::getScanData(FPGA_USER_PARAMS_t& params) {
  m_current.reset();
  m_pic = M2_GL_PIC_t{};
  m_pic.params = params;

  const uint8_t* frame = findDataInBuff(params);
  if (!frame || !m_current) return false;
  const uint32_t slot = (params.bufferCount + params.writeIndex - 1) % params.bufferCount;
  const uint8_t* slotEnd = m_ring + (static_cast<size_t>(slot) + 1) * params.frameSize;
  const size_t available = static_cast<size_t>(slotEnd - frame);
  // The search matched only the id, which may sit too near the slot's end for a whole header;
  // validateScanHeader is given no length.
  if (available < CONTAINER_HEADER_SIZE) {
    KESTREL_LOG(LOG_ERROR, "[%u] Frame header cut by the end of its slot (%u bytes left)", slot,
                static_cast<unsigned>(available));
    return false;
  }
  const int length = m_current->validateScanHeader(frame);
  if (length <= 0) return false;
  if (static_cast<size_t>(length) > available) {
    KESTREL_LOG(LOG_ERROR, "[%u] Frame of %d bytes reaches beyond its slot (%u bytes left)", slot, length,
                static_cast<unsigned>(available));
    return false;
  }

  // Capacity stays from earlier frames: after the first, copying allocates nothing.
  m_snapshot.assign(frame, frame + length);
  m_pic.frame = m_snapshot.data();
  m_pic.scanLength = length;
  m_pic.decoded = m_decoded.get();
  m_pic.mainContainer = m_snapshot.data();
  const int result = m_current->decodeScanData(&m_pic, m_decoded.get());
  if (result < 0) KESTREL_LOG(LOG_WARNING, "[%u] Frame rejected by the decoder (%d)", slot, result);
  if (!m_decoded->valid) return false;
  if (!m_decoded->isLinearized) {
    KESTREL_LOG(LOG_WARNING, "software linearization is not supported!");
    return false;
  }
  // Points into the ring, not the copy, so the driver may overwrite it; freeSharedMemory sets it
  // to null.
  m_currentScan = frame;
  return true;
}

}  // namespace Device
