/*
 * Turns the size and pixel format of the picture now in the data tree into a cap on the sample
 * count. u32RecordingLimit picks the source, an input device ahead of the camera, and the
 * u32LimitFromImage overloads do the division. The fallback passed along decides what a picture of
 * unusable size or format yields.
 */
#include "teachplus/RecordingLimit.h"

#include <algorithm>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

int bytesPerPixel(int format) {
  switch (format) {
    case 1: case 6: return 1;
    case 2: case 3: case 4: case 5: case 7: return 3;
    default: return 0;
  }
}

// The camera's picture its colour setting selects: 0 grey, 1 colour, else none.
const IDataImage* poCameraImage(IData* root) {
  const IDataDevCamera* camera = HelpersIData::poGetCameraDevice(root);
  if (camera == nullptr) return nullptr;
  switch (camera->s32ColorSetting) {
    case 0: return camera->poGreyImage();
    case 1: return camera->poColorImage();
    default: return nullptr;
  }
}

}  // namespace

uint32_t u32LimitFromImage(int64_t width, int64_t height, int format, uint32_t fallback) {
  const int bpp = bytesPerPixel(format);
  if (bpp == 0 || width <= 0 || height <= 0) return fallback;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                         static_cast<uint64_t>(bpp);
  // Rounds down, so a picture above 2^30 bytes gives 0. At 1920 x 1080 and 3 bytes per pixel,
  // 1073741824 / 6220800 gives 172; 100 x 100 at 1 byte would give 107374 and is cut to 10000.
  return static_cast<uint32_t>(std::min<uint64_t>(kRecordingBytesMax / bytes, kRecordingLimitMax));
}

uint32_t u32LimitFromImage(const IDataImage& image, uint32_t fallback) {
  return u32LimitFromImage(image.s32Width(), image.s32Height(), image.s32PixelFormat(), fallback);
}

uint32_t u32RecordingLimit(IData* root) {
  if (root == nullptr) return 0;
  const IDataImage* camera = poCameraImage(root);
  // An input device settles the answer even when its data is null or no image: the result is then
  // 0 and the camera is not asked.
  if (IDataDevInput* input = HelpersIData::poGetModInputDevice(root)) {
    IData* data = input->data();
    const auto* image = dynamic_cast<const IDataImage*>(data);
    // A cloud need not have image measures, so it falls back to the full 10000 where a plain image
    // falls back to 0.
    if (dynamic_cast<const IDataPointcloud*>(data) != nullptr) {
      return image != nullptr ? u32LimitFromImage(*image, kRecordingLimitMax) : kRecordingLimitMax;
    }
    return image != nullptr ? u32LimitFromImage(*image, 0) : 0;
  }
  return camera != nullptr ? u32LimitFromImage(*camera, 0) : 0;
}
