/*
 * Turns a record into a flat byte sequence and back, and builds the names of its text and image
 * files. Integers are written low byte first, and strings and byte blocks follow a 64-bit length,
 * so the layout does not depend on the host's byte order or padding. Writer and reader have to
 * keep the same field order and widths.
 */
#include "commands/FtpDspToArmData.h"

#include "MessageQueue/Message.h"

namespace {

const char* const kImageSuffixes[] = {".bmp", ".jpg", ".xyzi"};

template <typename T>
void putLittle(std::vector<uint8_t>& out, T value) {
  // A 16-bit 0x1234 is written as 34 12; the width comes from the type of the field passed in.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

template <typename Bytes>
void putBytes(std::vector<uint8_t>& out, const Bytes& bytes) {
  putLittle<uint64_t>(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A cursor over borrowed bytes, which must outlive it. m_at never passes m_size, so the
// subtraction in the range checks cannot wrap.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  template <typename T>
  bool little(T& value) {
    if (m_size - m_at < sizeof(T)) return false;
    value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(m_data[m_at + i]) << (8 * i);
    m_at += sizeof(T);
    return true;
  }

  template <typename Bytes>
  bool bytes(Bytes& out) {
    uint64_t count = 0;
    // Compared with what is left rather than added to m_at, because a huge count could overflow
    // the sum and pass.
    if (!little(count) || count > m_size - m_at) return false;
    out.assign(m_data + m_at, m_data + m_at + count);
    m_at += static_cast<std::size_t>(count);
    return true;
  }

 private:
  const uint8_t* const m_data;
  const std::size_t m_size;
  std::size_t m_at = 0;
};

}  // namespace

std::string FtpDspToArmData::textFileName() const { return baseName + fileName + ".txt"; }

std::string FtpDspToArmData::imageFileName() const {
  // Types 0 to 2 pick a suffix; a larger one, which a received record may carry, gives an empty
  // name.
  if (imageType >= sizeof kImageSuffixes / sizeof kImageSuffixes[0]) return std::string();
  return baseName + fileName + kImageSuffixes[imageType];
}

std::vector<uint8_t> serializeRecord(const FtpDspToArmData& r) {
  std::vector<uint8_t> out;
  out.reserve(48 + r.baseName.size() + r.fileName.size() + r.text.size() + r.image.size());
  putLittle(out, r.destination);
  putLittle(out, r.errorBitSelector);
  putBytes(out, r.baseName);
  putLittle(out, r.imageType);
  putBytes(out, r.fileName);
  putBytes(out, r.text);
  putBytes(out, r.image);
  return out;
}

// Stops at the first field that does not fit; the fields before it are already overwritten, so the
// record is usable only on true.
bool deserializeRecord(FtpDspToArmData& r, const uint8_t* data, std::size_t size) {
  Reader in(data, size);
  return in.little(r.destination) && in.little(r.errorBitSelector) && in.bytes(r.baseName) &&
         in.little(r.imageType) && in.bytes(r.fileName) && in.bytes(r.text) && in.bytes(r.image);
}

bool deserializeFromMessage(FtpDspToArmData& record, const Message& message) {
  return deserializeRecord(record, message.getDataPointer(), message.getDataSize());
}
