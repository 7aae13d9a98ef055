#pragma once
// A point cloud as bytes: "PCD1", u32 width, u32 height, u32 point count, then
// per point x, y, z and intensity as IEEE single-precision floats; all
// little-endian.

#include <cstdint>
#include <vector>

class IDataPointcloudXYZI;

namespace Transporter {

// Appends the dump of the cloud to the bytes.
void PointCloudDump(const IDataPointcloudXYZI& cloud, std::vector<uint8_t>& bytes);

}  // namespace Transporter
