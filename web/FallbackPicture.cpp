/*
 * Encodes an all-white pixel buffer to JPEG inside a static initialiser, which runs once even when
 * several threads arrive together; later calls return the same vector.
 */
#include "web/FallbackPicture.h"

#include "platform/idata/HelpersIDataImage.h"

namespace {

constexpr int kWidth = 736;
constexpr int kHeight = 480;
constexpr int kBytesPerPixel = 4;  // blue, green, red, alpha

}  // namespace

const std::vector<uint8_t>& white_vexalo_jpg() {
  static const std::vector<uint8_t> picture = [] {
    // Every byte 0xFF makes each pixel white and opaque.
    const std::vector<uint8_t> white(static_cast<std::size_t>(kWidth) * kHeight * kBytesPerPixel, 0xFF);
    std::vector<uint8_t> jpeg;
    HelpersIDataImage::convertBGRAtoJPEG(white.data(), kWidth, kHeight, jpeg);
    return jpeg;
  }();
  return picture;
}
