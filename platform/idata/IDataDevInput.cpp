#include "platform/idata/IDataDevInput.h"

#include <cstring>

#include "platform/device/Manager.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

bool bIsGreyFormat(int format) { return format == 1 || format == 6; }

// The channel a pixel format is kept in: grey formats one byte a pixel, the
// others BGRA.
int channelTypeOf(int format) { return bIsGreyFormat(format) ? E_IMG_CHANNEL_GREY : E_IMG_CHANNEL_BGRA; }

// A frame that differs from the one before: a gradient moved by the frame number.
void vFillFrame(IDataImageChannel& channel, uint64_t frame) {
  uint8_t* p = channel.pu8GetImgPointer();
  const size_t bytes = channel.pixels().size();
  const int width = channel.s32Width();
  const int bpp = IDataImageChannel::s32BytesPerPixel(channel.s32GetChannelType());
  for (size_t i = 0; i < bytes; ++i) {
    const size_t pixel = i / static_cast<size_t>(bpp);
    const size_t x = pixel % static_cast<size_t>(width);
    const size_t y = pixel / static_cast<size_t>(width);
    p[i] = static_cast<uint8_t>(x + 2 * y + 7 * frame + (i % static_cast<size_t>(bpp)) * 60);
  }
}

}  // namespace

IData* IDataDevInput::data() const {
  for (IData* child : children()) {
    if (dynamic_cast<IDataImage*>(child) != nullptr ||
        dynamic_cast<IDataPointcloud*>(child) != nullptr) {
      return child;
    }
  }
  return nullptr;
}

int IDataDevInput::s32DataKind() const {
  IData* sample = data();
  if (dynamic_cast<IDataImage*>(sample) != nullptr) return 1;
  if (dynamic_cast<IDataPointcloud*>(sample) != nullptr) return 2;
  return 0;
}

void IDataDevInput::saveMainDataToBuffer(std::vector<uint8_t>& bytes, int) {
  IData* sample = data();
  if (auto* image = dynamic_cast<IDataImage*>(sample)) {
    const int type = image->s32GetChannelType() == E_IMG_CHANNEL_BGRA ? E_IMG_CHANNEL_BGRA
                                                                       : E_IMG_CHANNEL_GREY;
    const uint32_t n = image->u32SaveToBitmap(false, type);
    const uint8_t* p = image->pu8GetBitmapPointer();
    bytes.insert(bytes.end(), p, p + n);
  } else if (auto* cloud = dynamic_cast<IDataPointcloudXYZI*>(sample)) {
    const auto& points = cloud->points();
    const size_t at = bytes.size();
    bytes.resize(at + points.size() * sizeof(IDataPointcloudXYZI::Point));
    if (!points.empty()) std::memcpy(bytes.data() + at, points.data(), points.size() * sizeof(points[0]));
  }
}

void IDataDevInput::vRun(int mode) {
  Device::SensorScript::Sample shape;
  if (m_manager != nullptr && m_manager->scriptedSample(shape)) {
    auto* image = dynamic_cast<IDataImage*>(data());
    if (image == nullptr) {
      image = new IDataImage("Image");
      vAppendChild(image);
    }
    const int type = channelTypeOf(shape.format);
    IDataImageChannel* channel = image->poIterateImageChannelChilds(nullptr);
    if (channel == nullptr || channel->s32Width() != shape.width ||
        channel->s32Height() != shape.height || channel->s32GetChannelType() != type) {
      delete channel;  // leaves the tree with its links reset
      channel = new IDataImageChannel(type == E_IMG_CHANNEL_GREY ? "Channel Grey" : "Channel BGRA",
                                      type, shape.width, shape.height);
      // The first channel is the image's.
      if (IData* first = image->poGetChild()) {
        first->vInsert(channel, true);
      } else {
        image->vAppendChild(channel);
      }
    }
    image->vSetPixelFormat(shape.format);
    vFillFrame(*channel, ++m_u64Frames);
  }
  IData::vRun(mode);
}
