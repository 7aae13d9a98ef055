#include "teachplus/RecordingLimit.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

TEST(RecordingLimit, FromTheImageSizeAndFormat) {
  const struct {
    int64_t width, height;
    int format;
    uint32_t fallback, limit;
  } cases[] = {
      {1280, 1024, 1, 0, 819},     {640, 480, 2, 0, 1165},   {160, 120, 1, 0, 10000},
      {1280, 1024, 6, 0, 819},     {1280, 1024, 7, 0, 273},  {20000, 20000, 2, 0, 0},
      // 40000 x 40000 x 3 wraps in 32 bits to a product that would allow two samples.
      {40000, 40000, 2, 0, 0},     {1, 1, 3, 0, 10000},      {64, 48, 0, 7, 7},
      {64, 48, 8, 7, 7},           {0, 48, 1, 7, 7},         {-64, 48, 1, 7, 7},
      {32768, 32768, 1, 0, 1},     {32768, 32769, 1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u32LimitFromImage(c.width, c.height, c.format, c.fallback), c.limit)
        << c.width << "x" << c.height << " format " << c.format;
  }
}

// The first channel gives the size; the format is set or follows the channel.
IDataImage* image(int width, int height, int format, int channel = E_IMG_CHANNEL_GREY) {
  auto* picture = new IDataImage("Image");
  picture->vAppendChild(new IDataImageChannel("Channel", channel, width, height));
  if (format >= 0) picture->vSetPixelFormat(format);
  return picture;
}

TEST(RecordingLimit, FromTheTreesInputDeviceOrCamera) {
  EXPECT_EQ(u32RecordingLimit(nullptr), 0u);
  {
    IDataModApplication root;
    EXPECT_EQ(u32RecordingLimit(&root), 0u);  // no device
    auto* input = new IDataDevInput();
    root.vAppendChild(input);
    EXPECT_EQ(u32RecordingLimit(&root), 0u);  // no sample
    input->vAppendChild(image(1280, 1024, -1));
    EXPECT_EQ(u32RecordingLimit(&root), 819u);  // grey channel: format 1
  }
  {
    IDataModApplication root;
    auto* input = new IDataDevInput();
    input->vAppendChild(image(640, 480, -1, E_IMG_CHANNEL_BGRA));
    root.vAppendChild(input);
    EXPECT_EQ(u32RecordingLimit(&root), 1165u);  // colour channel: format 2
  }
  {
    IDataModApplication root;
    auto* input = new IDataDevInput();
    input->vAppendChild(new IDataPointcloudXYZI());
    root.vAppendChild(input);
    // An input device's point cloud wins over the camera.
    root.vAppendChild(new IDataDevCamera("Camera", 1280, 1024));
    EXPECT_EQ(u32RecordingLimit(&root), 10000u);
  }
  {
    IDataModApplication root;
    auto* camera = new IDataDevCamera("Camera", 640, 480);
    root.vAppendChild(camera);
    EXPECT_EQ(u32RecordingLimit(&root), 3495u);  // grey picture: 1 byte a pixel
    camera->s32ColorSetting = 1;
    EXPECT_EQ(u32RecordingLimit(&root), 1165u);
    camera->s32ColorSetting = 2;
    EXPECT_EQ(u32RecordingLimit(&root), 0u);
  }
}

}  // namespace
