/*
 * Compresses packed pixel rows to a JPEG in memory. Both converters only choose the colour space
 * and bytes per pixel for compress(), where a libjpeg error jumps back to the setjmp point and
 * ends the call with an empty result.
 */
#include "platform/idata/HelpersIDataImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

constexpr int kQuality = 90;

// libjpeg reports errors through error_exit, which must not return.
struct ErrorManager {
  // Must stay the first member: onError() casts libjpeg's pointer to it back to the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void compress(const uint8_t* pixels, int width, int height, J_COLOR_SPACE space, int components,
              std::vector<uint8_t>& out) {
  out.clear();
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  // Set before jpeg_create_compress(), which can already report an error.
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  // A null buffer makes jpeg_mem_dest() allocate one, which the caller of libjpeg has to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between setjmp and a longjmp to it.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on in_color_space, so it is set first.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * components;
  while (info.next_scanline < info.image_height) {
    // next_scanline is advanced by jpeg_write_scanlines(), which ends the loop. The cast is needed
    // because libjpeg takes non-const rows, though it only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress().
  out.assign(buffer, buffer + size);
  std::free(buffer);
}

}  // namespace

void HelpersIDataImage::convertBGRAtoJPEG(const uint8_t* pixels, int width, int height,
                                          std::vector<uint8_t>& out) {
  compress(pixels, width, height, JCS_EXT_BGRA, 4, out);
}

void HelpersIDataImage::convertGreyToJPEG(const uint8_t* pixels, int width, int height,
                                          std::vector<uint8_t>& out) {
  compress(pixels, width, height, JCS_GRAYSCALE, 1, out);
}
