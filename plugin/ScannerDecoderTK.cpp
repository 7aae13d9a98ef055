/*
 * Decodes one frame, a chain of containers, into a scan of columns and peaks. walkChain checks the
 * containers against the chain's bounds and notes in the picture where they lie. The header
 * parsers then fill in counters and states, and either the raw or the linearised samples are
 * unpacked, raw first if both are there. The raw path stores sensor readings, while the linearised
 * path also works out x and z. Its scale factors come from the first frame that brings them and
 * stay in the decoder, so results depend on earlier frames.
 */
#include "plugin/ScannerDecoderTK.h"

#include <algorithm>
#include <iostream>

#include "plugin/Log.h"
#include "plugin/ScanContainers.h"
#include "plugin/ScanParsers.h"

namespace Device {
namespace {

constexpr int kBrokenChain = -22;
constexpr uint32_t H = CONTAINER_HEADER_SIZE;
const uint8_t kScanId[] = {0xFF, 0x01, 0x1A, 0x02};

// Raw scan payload: masks and widths, then the peak data from byte 12.
constexpr uint32_t RAW_PEAK_MASK = 2;
constexpr uint32_t RAW_FIELD_MASK = 4;
constexpr uint32_t RAW_FIELD_BITS = 5;
constexpr uint32_t RAW_DATA = 12;
// Bytes read for each raw field; its bit width decides how far it advances.
constexpr unsigned kRawReadBytes[4] = {2, 1, 1, 2};

// Linearised scan payload.
constexpr uint32_t LIN_COLUMNS = 8;
constexpr uint32_t LIN_PEAKS = 12;
constexpr uint32_t LIN_FIELD_CODES = 20;
constexpr uint32_t LIN_SAMPLES = 48;
constexpr uint32_t LIN_SAMPLE_BYTES = 6;

enum LinearisedField : uint8_t { LIN_X = 1, LIN_Z = 2, LIN_INTENSITY = 4, LIN_WIDTH = 5 };

// Both pointers lie in the same frame, so the higher address is the container later in the chain.
// The result is null only if both are.
const uint8_t* laterOf(const uint8_t* a, const uint8_t* b) {
  if (!a) return b;
  if (!b) return a;
  return a > b ? a : b;
}

}  // namespace

ScannerDecoderTK::ScannerDecoderTK()
    : m_s0(), m_s1(), m_s2(), m_s3(), m_x(), m_z() {}

const uint8_t* ScannerDecoderTK::containerScanID() const { return kScanId; }

unsigned ScannerDecoderTK::containerLengthID() const { return sizeof kScanId; }

// Returns the size word behind the id, so at least 8 bytes must be readable. A size above
// 0x7FFFFFFF comes out negative, which walkChain treats as an empty chain.
int ScannerDecoderTK::validateScanHeader(const void* frame) {
  return static_cast<int>(loadLE<uint32_t>(static_cast<const uint8_t*>(frame) + 4));
}

int ScannerDecoderTK::decodeScanData(M2_GL_PIC_t* pic, DECODED_SCAN_t* scan) {
  if (!pic || !scan || !pic->mainContainer) return kBrokenChain;
  resetDecodedFrameScan(scan);

  uint16_t pictureCounter = 0;
  CheckedSizes sizes;
  if (walkChain(pic, &pictureCounter, &sizes) != 0) return kBrokenChain;
  // Register and statistic containers may be missing, since their parsers ignore null; this one
  // may not.
  if (!pic->general) {
    std::cout << "pic: '" << pictureCounter << "' no mandatory GENERALDATAID found; giving up!" << std::endl;
    return kBrokenChain;
  }
  if (!pic->crcContainer) {
    std::cout << "pic: '" << pictureCounter << "' no mandatory CRCID found; giving up!" << std::endl;
    return kBrokenChain;
  }

  // The default holds when the frame has no FPGA registers, as the parser then leaves type alone.
  EncoderType type = ENCODER_COUNT_A;
  ParseRegistersFPGA(laterOf(pic->fpgaRegsTKRA, pic->fpgaRegsTKRB), &type, scan);
  ParseGeneral(pic->general, type, scan);
  ParseStatistic(pic->statistic, scan);

  if (pic->scanRaw) return decodeRaw(pic->scanRaw, sizes.scanRaw, scan);
  return decodeLinearised(*pic, sizes.scanLin, pictureCounter, scan);
}

// Remembers each sub-container in its picture slot. Nothing is read outside
// the scanLength bytes of the chain, and no container may reach past its end.
// Each size word is read once.
int ScannerDecoderTK::walkChain(M2_GL_PIC_t* pic, uint16_t* pictureCounter, CheckedSizes* sizes) {
  const uint8_t* main = pic->mainContainer;
  // A length of zero or less becomes an empty chain: the loop never runs and no slot is filled.
  const uint64_t end = pic->scanLength > 0 ? static_cast<uint64_t>(pic->scanLength) : 0;

  // Starts behind the main container's own header. More than a header's length must be left, so
  // both words below are readable, and 64-bit offsets keep offset + size from wrapping.
  for (uint64_t offset = H; end > offset + H;) {
    const uint8_t* at = main + offset;
    const uint32_t id = loadLE<uint32_t>(at);
    const uint32_t size = loadLE<uint32_t>(at + 4);
    // A smaller size would stop the walk from advancing or send it back into this container's own
    // header.
    if (size < H) {
      KESTREL_LOG(LOG_ERROR, "[%u] Invalid size container chain (<8)", m_debugValue);
      return kBrokenChain;
    }
    if (offset + size > end) {
      KESTREL_LOG(LOG_ERROR, "[%u] Container 0x%08X at %u reaches beyond the chain (%u bytes)",
                  m_debugValue, id, static_cast<unsigned>(offset), static_cast<unsigned>(end));
      return kBrokenChain;
    }
    const ContainerInfo* info = findContainer(id);
    // An id not in the table refuses the whole frame, so a new container kind needs a row there
    // before its frames decode.
    if (!info || info->role == ContainerRole::Reject) return kBrokenChain;
    if (info->role == ContainerRole::Skip) {
      // Steps over the nested container as a whole; what it holds is not visited.
      offset += size;
      continue;
    }
    // This check is what allows the parsers to read fixed offsets without testing a length.
    if (size < info->minSize) {
      KESTREL_LOG(LOG_ERROR, "[%u] Container %s too short (%u < %u bytes)", m_debugValue, info->name,
                  size, info->minSize);
      return kBrokenChain;
    }
    // A second container of the same kind replaces the first. The scan sizes are updated along
    // with the slots, so a size and its pointer describe the same container.
    pic->*(info->slot) = info->slotTakesPayload ? at + H : at;
    if (id == SCAN_DATA_ID) sizes->scanRaw = size;
    if (id == SCAN_DATA_LIN_ID) sizes->scanLin = size;

    if (id == GENERALDATAID) {
      *pictureCounter = loadLE<uint16_t>(at + H);
    } else if (id == SCAN_DATA_LIN_SCALE_PARAMS_ID && !m_scaleLoaded) {
      loadScale(at + H);
    } else if (id == CRCID) {
      // The checksum container completes the chain only if it ends exactly at the chain's end;
      // anywhere else the walk goes on.
      if (offset + size == end) {
        pic->crc = loadLE<uint32_t>(at + size - 4);
        if (m_debug) {
          KESTREL_LOG(LOG_TRACE, "[%u], pic %d: CRCID ok, crc = 0x%08X, crc_loc = 0x%08X", m_debugValue,
                      *pictureCounter, pic->crc,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(at + size - 4)));
        }
        return 0;
      }
      if (m_debug) KESTREL_LOG(LOG_TRACE, "[%u], pic %d: CRCID wrong!!!", m_debugValue, *pictureCounter);
    }
    offset += size;
  }
  return 0;
}

// Spreads each factor over a whole column array for the array arithmetic of the linearised path.
// The minimum container size covers the 16 bytes read, and once the flag is set walkChain does not
// call this again.
void ScannerDecoderTK::loadScale(const uint8_t* payload) {
  fillFloatBuffer(m_s0, loadLE<float>(payload), SCAN_MAX_COLUMNS);
  fillFloatBuffer(m_s1, loadLE<float>(payload + 4), SCAN_MAX_COLUMNS);
  fillFloatBuffer(m_s2, loadLE<float>(payload + 8), SCAN_MAX_COLUMNS);
  fillFloatBuffer(m_s3, loadLE<float>(payload + 12), SCAN_MAX_COLUMNS);
  m_scaleLoaded = true;
}

int ScannerDecoderTK::decodeRaw(const uint8_t* container, uint32_t size, DECODED_SCAN_t* scan) {
  const uint8_t* payload = container + H;
  const unsigned peakMask = payload[RAW_PEAK_MASK] & 0x0F;
  const unsigned fieldMask = payload[RAW_FIELD_MASK] & 0x0F;
  // An empty field mask stands for all four fields.
  const unsigned fields = fieldMask ? fieldMask : 0x0F;

  // A mask of 0x05 means peaks 0 and 2, so the count is 2; the peaks keep their own indices in the
  // scan.
  scan->peakCount = static_cast<uint32_t>(__builtin_popcount(peakMask));
  scan->hasActiveZ = fields & 1 ? 1 : 0;
  scan->hasIntensity = fields & 2 ? 1 : 0;
  scan->hasWidth = fields & 4 ? 1 : 0;
  scan->hasField3 = fields & 8 ? 1 : 0;
  // No peak data follows, so the flags above are the whole result and no column is counted.
  if (size == H + RAW_DATA) return scan->valid;

  // Where each present field of each present peak sits in a column; the same
  // for every column. `extent` covers the widest read, which may pass the stride.
  struct Read {
    uint8_t peak;
    uint8_t field;
    uint32_t at;
  };
  // Room for each combination of peak and field.
  Read reads[SCAN_MAX_PEAKS * 4];
  unsigned readCount = 0;
  uint32_t stride = 0;
  uint32_t extent = 0;
  for (uint8_t peak = 0; peak < SCAN_MAX_PEAKS; ++peak) {
    if (!(peakMask & (1u << peak))) continue;
    for (uint8_t field = 0; field < 4; ++field) {
      if (!(fields & (1u << field))) continue;
      reads[readCount++] = {peak, field, stride};
      // For one peak with all fields and widths of 16, 8, 8 and 8 bits, the reads start at 0, 2, 3
      // and 4. The stride is then 5 but the extent 6, because the last field is read as two bytes.
      extent = std::max(extent, stride + kRawReadBytes[field]);
      stride += payload[RAW_FIELD_BITS + field] / 8u;
    }
  }

  const uint8_t* data = payload + RAW_DATA;
  const uint32_t length = size - H - RAW_DATA;
  uint32_t consumed = 0;
  uint32_t columns = 0;
  while (columns < SCAN_MAX_COLUMNS && consumed < length) {
    // Written as a subtraction, which cannot go below zero here as consumed < length. With 10
    // bytes, stride 5 and extent 6, column 0 is decoded and column 1 is not.
    if (extent > length - consumed) break;  // a column cut short is not decoded
    const uint8_t* column = data + consumed;
    DECODED_PEAK_t* peaks = scan->peaks[columns];
    for (unsigned r = 0; r < readCount; ++r) {
      DECODED_PEAK_t& peak = peaks[reads[r].peak];
      const uint8_t* value = column + reads[r].at;
      peak.valid = 1;
      switch (reads[r].field) {
        case 0:
          peak.position = loadLE<uint16_t>(value);
          break;
        case 1:
          // These are the upper eight bits of a ten-bit intensity; the width field supplies the
          // lower two.
          peak.intensity = static_cast<uint32_t>(value[0]) << 2;
          break;
        case 2:
          // The reads run in field order, so the upper bits are already in place. Bytes 0x80 and
          // 0xC5 give 512 + 3 = 515 and a width of 5. Without the intensity field the sum starts
          // from 0, not from an older value.
          peak.intensity = (fields & 2 ? peak.intensity : 0) + (value[0] >> 6);
          peak.width = value[0] & 0x3Fu;
          break;
        default:
          // The second byte counts in eights: bytes 0x05 and 0x01 give 13.
          peak.rawField3 = (static_cast<uint32_t>(value[1]) << 3) + value[0];
          break;
      }
    }
    consumed += stride;
    ++columns;
    scan->columnCount = columns;
    scan->valid = 1;
  }
  return columns ? 1 : static_cast<int>(scan->valid);
}

int ScannerDecoderTK::decodeLinearised(const M2_GL_PIC_t& pic, uint32_t size, uint16_t pictureCounter,
                                       DECODED_SCAN_t* scan) {
  // The frame needs all four containers, though the two ROI ones are only tested for presence. A
  // missing one is printed and the scan's valid flag returned, not kBrokenChain.
  if (!pic.scanLin || !pic.scaleParams || !pic.roiX || !pic.roiZ) {
    std::cout << "pic: " << pictureCounter << " no SCAN_DATA_ID got" << std::endl;
    const struct {
      const uint8_t* container;
      const char* text;
    } companions[] = {
        {pic.scanLin, " no SCAN_DATA_LIN_ID got"},
        {pic.scaleParams, " no SCAN_DATA_LIN_SCALE_PARAMS_ID got"},
        {pic.roiX, " no TK_ROI_X_ID got"},
        {pic.roiZ, " no TK_ROI_Z_ID got"},
    };
    for (const auto& companion : companions) {
      if (!companion.container) std::cout << "pic: " << pictureCounter << companion.text << std::endl;
    }
    return static_cast<int>(scan->valid);
  }

  const uint8_t* payload = pic.scanLin + H;
  scan->hasActiveZ = scan->hasIntensity = scan->hasWidth = scan->hasField3 = scan->hasActiveX = 0;
  scan->isLinearized = 1;
  for (unsigned k = 0; k < 4; ++k) {
    // The four codes sit at payload bytes 20, 24, 28 and 32, inside the minimum size of this
    // container.
    switch (payload[LIN_FIELD_CODES + 4 * k]) {
      case LIN_X: scan->hasActiveX = 1; break;
      case LIN_Z: scan->hasActiveZ = 1; break;
      case LIN_INTENSITY: scan->hasIntensity = 1; break;
      case LIN_WIDTH: scan->hasWidth = 1; break;
      default: break;
    }
  }

  // Both counts are cut to the scan's array bounds before they are multiplied or used as indices.
  const uint32_t columns = std::min(loadLE<uint32_t>(payload + LIN_COLUMNS), SCAN_MAX_COLUMNS);
  const uint32_t peaks = std::min<uint32_t>(payload[LIN_PEAKS], SCAN_MAX_PEAKS);
  // Without peaks there are no samples to read, but the frame still counts as valid.
  if (peaks == 0) {
    scan->columnCount = columns;
    scan->valid = 1;
    return 1;
  }
  const uint32_t needed = LIN_SAMPLE_BYTES * columns * peaks;
  // 1280 columns of 2 peaks need 15360 bytes. The subtraction cannot wrap, since walkChain refused
  // containers shorter than header plus 48 bytes.
  if (needed > size - H - LIN_SAMPLES) {
    KESTREL_LOG(LOG_ERROR, "[%u] pic %d: SCAN_DATA_LIN of %u bytes is too short for %u columns of %u peaks",
                m_debugValue, pictureCounter, size, columns, peaks);
    return kBrokenChain;
  }

  // Column i holds its peaks' samples one after the other.
  const uint8_t* samples = payload + LIN_SAMPLES;
  const bool haveXZ = scan->hasActiveX && scan->hasActiveZ;
  if (!haveXZ) KESTREL_LOG(LOG_ERROR, "Wrong (unsupported) internal format - no ActiveX and ActiveZ!");
  for (uint32_t p = 0; p < peaks; ++p) {
    for (uint32_t i = 0; i < columns; ++i) {
      // With 2 peaks, peak 1 of column 3 is sample 7, at byte 42.
      const uint8_t* sample = samples + LIN_SAMPLE_BYTES * (i * peaks + p);
      const uint16_t w0 = loadLE<uint16_t>(sample);
      const uint16_t w1 = loadLE<uint16_t>(sample + 2);
      const uint16_t w2 = loadLE<uint16_t>(sample + 4);
      DECODED_PEAK_t& peak = scan->peaks[i][p];
      peak.valid = 1;
      peak.position = w0;
      peak.positionValue = w0;
      if (scan->hasIntensity) {
        if (scan->hasWidth) {
          // Intensity takes the upper ten bits and width the lower six: 0x0143 gives 5 and 3.
          peak.intensity = w1 >> 6;
          peak.width = w1 & 0x3Fu;
        } else {
          peak.intensity = static_cast<uint8_t>(sample[2] << 2);
        }
      }
      // The third word feeds x and the first feeds z, so z starts from the same number that is
      // stored as the position.
      m_x[i] = w2;
      m_z[i] = w0;
    }
    if (haveXZ) {
      fMulAddLoop(m_s0, m_x, m_s1, m_x, columns);
      fMulAddLoop(m_s2, m_z, m_s3, m_z, columns);
    } else {
      // Clears the unscaled words, which would otherwise be copied out below as a coordinate when
      // just one of the two flags is set.
      fillFloatBuffer(m_x, 0.0f, columns);
      fillFloatBuffer(m_z, 0.0f, columns);
    }
    // m_x and m_z are refilled for each peak, so its coordinates must be copied out before the
    // next pass.
    for (uint32_t i = 0; i < columns; ++i) {
      scan->peaks[i][p].x = scan->hasActiveX ? m_x[i] : 0.0f;
      scan->peaks[i][p].z = scan->hasActiveZ ? m_z[i] : 0.0f;
    }
  }
  scan->columnCount = columns;
  scan->valid = 1;
  return 1;
}

}  // namespace Device
