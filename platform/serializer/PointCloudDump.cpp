/*
 * Flattens a point cloud into 16 header bytes and 16 more per point, so two points add 48 bytes.
 */
#include "platform/serializer/PointCloudDump.h"

#include <cstring>

#include "platform/idata/IDataPointcloudXYZI.h"

namespace Transporter {

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  // Shifting sends the low byte first on any host: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void putFloat(std::vector<uint8_t>& out, float f) {
  static_assert(sizeof(float) == sizeof(uint32_t), "IEEE single precision");
  uint32_t bits = 0;
  // Copies the bit pattern, where a cast would convert the value: 1.0f becomes 0x3F800000, not 1.
  std::memcpy(&bits, &f, sizeof bits);
  putU32(out, bits);
}

}  // namespace

void PointCloudDump(const IDataPointcloudXYZI& cloud, std::vector<uint8_t>& bytes) {
  const auto& points = cloud.points();
  bytes.reserve(bytes.size() + 16 + points.size() * 16);
  bytes.insert(bytes.end(), {'P', 'C', 'D', '1'});
  putU32(bytes, cloud.u32Width);
  putU32(bytes, cloud.u32Height);
  putU32(bytes, static_cast<uint32_t>(points.size()));
  for (const IDataPointcloudXYZI::Point& p : points) {
    for (float f : {p.x, p.y, p.z, p.intensity}) putFloat(bytes, f);
  }
}

}  // namespace Transporter
