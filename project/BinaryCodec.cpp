/*
 * Writes and reads the fields of a binary record one after another. Both sides build on u8, u32
 * and count, so fields must be read in the order they were written. A reader failure lasts:
 * callers can read a whole record and test ok() once at the end.
 */
#include "project/BinaryCodec.h"

#include <cstring>

void ByteWriter::u32(uint32_t value) {
  uint8_t b[4];
  // Lowest byte first on every host: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  m_oOut.append(b, 4);
}

void ByteWriter::count(std::size_t value) {
  u32(static_cast<uint32_t>(value));
  u32(0);
}

void ByteWriter::text(const std::string& value) {
  count(value.size());
  m_oOut.append(value.data(), value.size());
}

void ByteWriter::bytes(const std::vector<uint8_t>& value) {
  count(value.size());
  m_oOut.append(value.data(), value.size());
}

void ByteWriter::optionalInt(const boost::optional<int>& value) {
  u8(value ? 1 : 0);
  if (value) s32(*value);
}

void ByteWriter::u32List(const std::vector<uint32_t>& value) {
  count(value.size());
  for (uint32_t v : value) u32(v);
}

void ByteWriter::textList(const std::vector<std::string>& value) {
  count(value.size());
  for (const std::string& v : value) text(v);
}

void ByteWriter::u32Map(const std::map<uint32_t, uint32_t>& value) {
  count(value.size());
  for (const auto& entry : value) {
    u32(entry.first);
    u32(entry.second);
  }
}

bool ByteReader::take(std::size_t n) {
  // Compared with what is left rather than added to the position, so a huge n cannot overflow. A
  // failed read does not move the position.
  if (!m_bOk || n > remaining()) {
    m_bOk = false;
    return false;
  }
  return true;
}

uint8_t ByteReader::u8() {
  if (!take(1)) return 0;
  return m_pData[m_uPos++];
}

uint32_t ByteReader::u32() {
  if (!take(4)) return 0;
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | m_pData[m_uPos + static_cast<std::size_t>(i)];
  m_uPos += 4;
  return value;
}

std::size_t ByteReader::count(std::size_t minElementBytes) {
  const uint32_t low = u32();
  u32();  // the upper half is not used
  if (!m_bOk) return 0;
  // Dividing avoids an overflowing product: with 20 bytes left and 8 per element, 2 passes and 3
  // fails. Callers can therefore size their containers by the result.
  if (minElementBytes > 0 && low > remaining() / minElementBytes) {
    m_bOk = false;
    return 0;
  }
  return low;
}

void ByteReader::text(std::string& out) {
  const std::size_t n = count(1);
  // No take() is needed, as count(1) has already bounded n; after a failure n is 0 and out becomes
  // empty.
  out.assign(reinterpret_cast<const char*>(m_pData + m_uPos), n);
  m_uPos += n;
}

void ByteReader::bytes(std::vector<uint8_t>& out) {
  const std::size_t n = count(1);
  out.assign(m_pData + m_uPos, m_pData + m_uPos + n);
  m_uPos += n;
}

void ByteReader::optionalInt(boost::optional<int>& out) {
  if (u8() == 0) return;
  const int32_t value = s32();
  if (m_bOk) out = value;
}

void ByteReader::u32List(std::vector<uint32_t>& out) {
  const std::size_t n = count(4);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = u32();
}

void ByteReader::textList(std::vector<std::string>& out) {
  // Even an empty text takes the 8 bytes of its count.
  const std::size_t n = count(8);
  out.resize(n);
  for (std::size_t i = 0; i < n && m_bOk; ++i) text(out[i]);
}

void ByteReader::u32Map(std::map<uint32_t, uint32_t>& out) {
  // Unlike the lists, out is not emptied first: entries join those it already holds.
  const std::size_t n = count(8);
  for (std::size_t i = 0; i < n && m_bOk; ++i) {
    const uint32_t key = u32();
    const uint32_t value = u32();
    if (m_bOk) out.emplace(key, value);
  }
}
