/*
 * Turns the bytes of a record file into a shared image or point cloud in memory. Each loader
 * checks its input first and returns null before it allocates, so the copying below needs no
 * bounds checks of its own. The two loaders share no state.
 */
#include "platform/device/SampleReaders.h"

#include <cstring>

namespace Device {

namespace {

// Little-endian, built from the last byte down: 36 04 00 00 gives 0x436. It checks no bounds; the
// 54-byte test in loadImage covers its reads, which end at byte 33.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

}  // namespace

std::shared_ptr<const Image> ImageReader::loadImage(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const uint32_t offset = le(bytes, 10, 4);
  const uint32_t infoSize = le(bytes, 14, 4);
  const int32_t width = static_cast<int32_t>(le(bytes, 18, 4));
  const int32_t rawHeight = static_cast<int32_t>(le(bytes, 22, 4));
  const uint32_t planes = le(bytes, 26, 2);
  const uint32_t bits = le(bytes, 28, 2);
  const uint32_t compression = le(bytes, 30, 4);
  if (infoSize < kInfoHeader || planes != 1 || compression != 0 || (bits != 8 && bits != 32)) return nullptr;
  // A negative height is a top-down file; INT32_MIN has no positive twin.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return nullptr;
  const bool topDown = rawHeight < 0;
  const uint32_t height = static_cast<uint32_t>(topDown ? -rawHeight : rawHeight);
  if (static_cast<uint32_t>(width) > kMaxSide || height > kMaxSide) return nullptr;
  const uint32_t w = static_cast<uint32_t>(width);
  const size_t bpp = bits / 8;
  // File rows are padded to a multiple of 4 bytes, so 5 pixels of 8 bits take 8; 32-bit rows need
  // no padding.
  const size_t rowBytes = bits == 8 ? (w + 3u) & ~3u : w * 4u;
  // Dividing the bytes left by the row size avoids a product that could overflow.
  if (offset < kFileHeader + infoSize || offset > bytes.size() ||
      (bytes.size() - offset) / rowBytes < height) {
    return nullptr;
  }
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = static_cast<int>(height);
  image->format = bits == 8 ? 1 : 2;
  image->bytesPerPixel = static_cast<int>(bpp);
  const size_t outRow = w * bpp;
  image->pixels.resize(outRow * height);
  for (uint32_t row = 0; row < height; ++row) {
    // A positive height stores the bottom row first: with height 3, row 0 comes from file row 2.
    const uint32_t fileRow = topDown ? row : height - 1 - row;
    std::memcpy(image->pixels.data() + row * outRow, bytes.data() + offset + fileRow * rowBytes, outRow);
  }
  return image;
}

std::shared_ptr<const PointCloud> PointCloudReader::loadPointcloud(const std::vector<uint8_t>& bytes) {
  constexpr size_t kPoint = sizeof(PointCloud::Point);
  static_assert(kPoint == 16, "four packed floats");
  // 48 bytes give 3 points; a remainder refuses the whole file.
  if (bytes.empty() || bytes.size() % kPoint != 0) return nullptr;
  auto cloud = std::make_shared<PointCloud>();
  cloud->points.resize(bytes.size() / kPoint);
  std::memcpy(cloud->points.data(), bytes.data(), bytes.size());
  return cloud;
}

}  // namespace Device
