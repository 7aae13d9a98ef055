/*
 * Feeds the image and point cloud readers with byte buffers made in memory and checks what they
 * give back or refuse. The bitmaps come from one builder whose pixel bytes encode their place, so
 * a wrong row order or padding left in shows in the values. Most refusal cases start from a good
 * bitmap and change one header field or cut the file short.
 */
#include "platform/device/SampleReaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the low n bytes of v in little-endian order, as bitmap headers store them: 40 with n = 4
// gives the bytes 40, 0, 0, 0. The n bytes from at on must lie inside b.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap of w x h (negative h: top-down rows) with `bits` per pixel; pixel
// byte i of row r (in the file's order) holds r * 16 + i.
std::vector<uint8_t> bitmap(int32_t w, int32_t h, uint32_t bits) {
  const uint32_t rows = static_cast<uint32_t>(h < 0 ? -h : h);
  // Rows of 8-bit files are padded to a multiple of four bytes: w = 3 gives (3 + 3) & ~3 = 4. At
  // 32 bits a row is such a multiple already.
  const uint32_t rowBytes = bits == 8 ? (static_cast<uint32_t>(w) + 3u) & ~3u : static_cast<uint32_t>(w) * 4u;
  // The two headers take 14 and 40 bytes; an 8-bit file adds a palette of 256 entries of 4 bytes,
  // left at zero here.
  const uint32_t offset = 54 + (bits == 8 ? 1024 : 0);
  std::vector<uint8_t> b(offset + rowBytes * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  put(b, 2, static_cast<uint32_t>(b.size()), 4);
  put(b, 10, offset, 4);
  put(b, 14, 40, 4);
  put(b, 18, static_cast<uint32_t>(w), 4);
  put(b, 22, static_cast<uint32_t>(h), 4);
  put(b, 26, 1, 2);
  put(b, 28, bits, 2);
  // The values stay distinct while a row has at most 16 bytes; 3 pixels at 32 bits take 12.
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < rowBytes; ++i) b[offset + r * rowBytes + i] = static_cast<uint8_t>(r * 16 + i);
  }
  return b;
}

TEST(ImageReader, ReadsBothDepthsAndRowOrdersTopDown) {
  const struct {
    int32_t height;
    uint32_t bits;
    int format;
    int bytesPerPixel;
  } cases[] = {{2, 8, 1, 1}, {-2, 8, 1, 1}, {2, 32, 2, 4}, {-2, 32, 2, 4}};
  for (const auto& c : cases) {
    auto image = Device::ImageReader::loadImage(bitmap(3, c.height, c.bits));
    ASSERT_TRUE(image) << c.height << " " << c.bits;
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->bytesPerPixel, c.bytesPerPixel);
    const size_t row = static_cast<size_t>(3 * c.bytesPerPixel);
    ASSERT_EQ(image->pixels.size(), 2 * row);
    // The first row of the image is the file's last for a bottom-up file;
    // the row padding of 8-bit files is left out.
    const uint8_t first = c.height > 0 ? 16 : 0;
    EXPECT_EQ(image->pixels[0], first);
    // For height 2 at 8 bits, row is 3 and first is 16, so the top row ends with 18; the padding
    // byte 19 must not appear.
    EXPECT_EQ(image->pixels[row - 1], static_cast<uint8_t>(first + row - 1));
    EXPECT_EQ(image->pixels[row], static_cast<uint8_t>(16 - first));
  }
}

TEST(ImageReader, RefusesWhatIsNoSuchFile) {
  std::vector<uint8_t> good = bitmap(3, 2, 8);
  auto with = [&](size_t at, uint32_t value, int n) {
    std::vector<uint8_t> b = good;
    put(b, at, value, n);
    return b;
  };
  std::vector<uint8_t> cut = good;
  cut.pop_back();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty (a gap record)", {}},
      {"text", {'n', 'o', ' ', 'b', 'i', 't', 'm', 'a', 'p'}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
      {"one byte short", cut},
      {"24 bits", with(28, 24, 2)},
      {"compressed", with(30, 1, 4)},
      {"zero width", with(18, 0, 4)},
      {"negative width", with(18, 0xFFFFFFFFu, 4)},
      {"zero height", with(22, 0, 4)},
      {"most negative height", with(22, 0x80000000u, 4)},
      {"huge sides", with(18, 0x7FFFFFFFu, 4)},
      {"pixels beyond the end", with(10, 0xFFFFFFF0u, 4)},
      {"pixels inside the header", with(10, 20, 4)},
  };
  for (const auto& c : cases) EXPECT_FALSE(Device::ImageReader::loadImage(c.bytes)) << c.what;
}

TEST(PointCloudReader, ReadsWholePointsOnly) {
  // A point takes four floats, with z third and intensity fourth, so these eight make two points.
  const float points[] = {1.5f, -2.0f, 3.25f, 100.0f, 0.0f, 0.0f, 7.0f, 1.0f};
  std::vector<uint8_t> bytes(sizeof points);
  std::memcpy(bytes.data(), points, sizeof points);
  auto cloud = Device::PointCloudReader::loadPointcloud(bytes);
  ASSERT_TRUE(cloud);
  ASSERT_EQ(cloud->points.size(), 2u);
  EXPECT_EQ(cloud->points[0].z, 3.25f);
  EXPECT_EQ(cloud->points[1].intensity, 1.0f);
  // The 31 bytes left still hold one whole point, but the reader refuses them all rather than give
  // a part.
  bytes.pop_back();
  EXPECT_FALSE(Device::PointCloudReader::loadPointcloud(bytes));
  EXPECT_FALSE(Device::PointCloudReader::loadPointcloud({}));
}

}  // namespace
