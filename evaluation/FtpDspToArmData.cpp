/*
 * Forms the file names of a save request and converts the request to and from its binary record.
 * Writer and reader pass through the fields in the same order with no tags between them, so a
 * field added or moved on one side must change on the other too.
 */
#include "evaluation/FtpDspToArmData.h"

#include "MessageQueue/Message.h"
#include "platform/archive/ContainerAdapter.h"
#include "project/BinaryCodec.h"

namespace {

const char* const kImageSuffixes[] = {".bmp", ".jpg", ".xyzi"};

}  // namespace

std::string FtpDspToArmData::textFileName() const { return baseName + fileName + ".txt"; }

std::string FtpDspToArmData::imageFileName() const {
  // imageType may come from a received record, so it is checked before it indexes the table: 2
  // gives ".xyzi", 3 an empty name.
  if (imageType >= sizeof kImageSuffixes / sizeof kImageSuffixes[0]) return std::string();
  return baseName + fileName + kImageSuffixes[imageType];
}

std::vector<uint8_t> serializeRecord(const FtpDspToArmData& r) {
  std::vector<uint8_t> out;
  // The fixed part is three u32 fields and four u64 counts, 12 + 32 = 44 bytes, so 48 holds it
  // without the vector growing.
  out.reserve(48 + r.baseName.size() + r.fileName.size() + r.text.size() + r.image.size());
  VectorAdapter adapter(out);
  ByteWriter w(adapter);
  w.u32(r.destination);
  w.u32(r.errorBitSelector);
  w.text(r.baseName);
  w.u32(r.imageType);
  w.text(r.fileName);
  w.text(r.text);
  w.bytes(r.image);
  return out;
}

bool deserializeRecord(FtpDspToArmData& r, const uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  r.destination = in.u32();
  r.errorBitSelector = in.u32();
  in.text(r.baseName);
  r.imageType = in.u32();
  in.text(r.fileName);
  in.text(r.text);
  in.bytes(r.image);
  return in.ok();
}

bool deserializeFromMessage(FtpDspToArmData& record, const Message& message) {
  return deserializeRecord(record, message.getDataPointer(), message.getDataSize());
}
