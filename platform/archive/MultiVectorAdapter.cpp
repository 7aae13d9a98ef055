/*
 * Keeps several byte vectors in one base adapter, each behind its own 8-byte count. The offsets
 * list is the index into that base, filled by parsing or by nextVector. Reads and edits go through
 * the current vector's offset, and an edit that changes a length must update both the stored count
 * and the offsets of the vectors behind it.
 */
#include "platform/archive/MultiVectorAdapter.h"

namespace {

constexpr std::size_t kCountBytes = 8;

uint64_t readU64(const uint8_t* p) {
  uint64_t value = 0;
  // Goes from the last byte down, so the first ends up lowest: 05 01 followed by six zeros gives
  // 261.
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

MultiVectorAdapter::MultiVectorAdapter(ContainerAdapter& base, int mode) : m_oBase(base) {
  if (mode == kBuild) {
    m_oBase.clear();
    nextVector();
    m_uCurrent = 0;
    return;
  }
  std::size_t offset = 0;
  const std::size_t total = m_oBase.size();
  while (offset < total) {
    if (total - offset < kCountBytes) break;
    const uint64_t length = readU64(m_oBase.data() + offset);
    // Compared by subtraction, since a huge count added to offset could wrap around. With 20 bytes
    // in total, a count of 12 at offset 0 just fits; 13 ends the parse.
    if (length > total - offset - kCountBytes) break;
    m_oOffsets.push_back(offset);
    offset += kCountBytes + static_cast<std::size_t>(length);
  }
  if (offset != total) {
    m_oOffsets.clear();
    m_bValid = false;
  }
}

bool MultiVectorAdapter::selectVector(std::size_t index) {
  m_uCurrent = index;
  return index < m_oOffsets.size();
}

void MultiVectorAdapter::nextVector() {
  const uint8_t zero[kCountBytes] = {};
  m_oOffsets.push_back(m_oBase.size());
  m_oBase.append(zero, kCountBytes);
  m_uCurrent = m_oOffsets.size() - 1;
}

uint64_t MultiVectorAdapter::lengthOf(std::size_t index) const {
  return readU64(m_oBase.data() + m_oOffsets[index]);
}

void MultiVectorAdapter::setLength(std::size_t index, uint64_t length) {
  uint8_t bytes[kCountBytes];
  for (std::size_t i = 0; i < kCountBytes; ++i) bytes[i] = static_cast<uint8_t>(length >> (8 * i));
  m_oBase.overwrite(m_oOffsets[index], bytes, kCountBytes);
}

const uint8_t* MultiVectorAdapter::data() const {
  if (m_uCurrent >= m_oOffsets.size()) return nullptr;
  return m_oBase.data() + m_oOffsets[m_uCurrent] + kCountBytes;
}

std::size_t MultiVectorAdapter::size() const {
  if (m_uCurrent >= m_oOffsets.size()) return 0;
  return static_cast<std::size_t>(lengthOf(m_uCurrent));
}

void MultiVectorAdapter::insertAt(std::size_t offset, const uint8_t* first, const uint8_t* last) {
  if (m_uCurrent >= m_oOffsets.size() || first == last) return;
  const std::size_t length = size();
  // An offset past the end appends, so the bytes cannot land in the next vector.
  if (offset > length) offset = length;
  const std::size_t count = static_cast<std::size_t>(last - first);
  m_oBase.insertAt(m_oOffsets[m_uCurrent] + kCountBytes + offset, first, last);
  setLength(m_uCurrent, length + count);
  // Vectors of 3 and 2 bytes start at 0 and 11; inserting 4 bytes into the first moves the second
  // to 15.
  for (std::size_t i = m_uCurrent + 1; i < m_oOffsets.size(); ++i) m_oOffsets[i] += count;
}

void MultiVectorAdapter::clear() {
  if (m_uCurrent >= m_oOffsets.size()) return;
  const std::size_t length = size();
  if (length == 0) return;
  // Rebuild the base without the current vector's bytes.
  std::vector<uint8_t> rest(m_oBase.begin(), m_oBase.end());
  // Starts behind the count, which stays in place and is set to zero below.
  const std::size_t start = m_oOffsets[m_uCurrent] + kCountBytes;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(start),
             rest.begin() + static_cast<std::ptrdiff_t>(start + length));
  m_oBase.clear();
  m_oBase.append(rest.data(), rest.size());
  setLength(m_uCurrent, 0);
  for (std::size_t i = m_uCurrent + 1; i < m_oOffsets.size(); ++i) m_oOffsets[i] -= length;
}

void MultiVectorAdapter::overwrite(std::size_t offset, const uint8_t* bytes, std::size_t count) {
  if (m_uCurrent >= m_oOffsets.size() || offset + count > size()) return;
  m_oBase.overwrite(m_oOffsets[m_uCurrent] + kCountBytes + offset, bytes, count);
}
