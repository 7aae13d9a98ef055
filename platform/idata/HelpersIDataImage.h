#pragma once
// JPEG pictures of image channels, written by libjpeg-turbo.

#include <cstdint>
#include <vector>

class HelpersIDataImage {
 public:
  // Pixels rows packed: four bytes a pixel (blue, green, red, alpha) or one grey
  // byte. `out` receives the JPEG; it stays empty on any failure.
  static void convertBGRAtoJPEG(const uint8_t* pixels, int width, int height,
                                std::vector<uint8_t>& out);
  static void convertGreyToJPEG(const uint8_t* pixels, int width, int height,
                                std::vector<uint8_t>& out);
};
