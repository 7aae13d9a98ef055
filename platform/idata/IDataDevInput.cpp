/*
 * Brings one frame per run into the tree as an image or point cloud child. With a collection and a
 * connected device, the frame is what the device delivered; otherwise the manager's sensor script
 * may describe a shape to fill with a test pattern. Child nodes are reused while their shape fits,
 * so links to them survive from run to run. The grey level is worked out after the frame is
 * stored, and only then do the children run, so they see the new data.
 */
#include "platform/idata/IDataDevInput.h"

#include <algorithm>
#include <cstring>

#include "platform/device/Manager.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/idata/InputCollectionBase.h"

namespace {

// Formats 1 and 6 are the grey ones; any other number is kept as four-byte BGRA.
bool bIsGreyFormat(int format) { return format == 1 || format == 6; }

// The channel a pixel format is kept in: grey formats one byte a pixel, the
// others BGRA.
int channelTypeOf(int format) { return bIsGreyFormat(format) ? E_IMG_CHANNEL_GREY : E_IMG_CHANNEL_BGRA; }

// A frame that differs from the one before: a gradient moved by the frame
// number, or the frame number itself.
void vFillFrame(IDataImageChannel& channel, uint64_t frame, bool level) {
  uint8_t* p = channel.pu8GetImgPointer();
  const size_t bytes = channel.pixels().size();
  if (level) {
    // The whole frame takes the low byte of the frame number: frame 300 gives 44 everywhere.
    std::memset(p, static_cast<int>(frame & 0xFF), bytes);
    return;
  }
  // Row by row: each byte is x + 2 y + 7 frame + 60 channel, modulo 256.
  const size_t width = static_cast<size_t>(channel.s32Width());
  const size_t bpp = static_cast<size_t>(IDataImageChannel::s32BytesPerPixel(channel.s32GetChannelType()));
  const size_t rowBytes = width * bpp;
  // Without this return a zero row length would never advance the loop below.
  if (rowBytes == 0) return;
  uint8_t first[4];
  // The part that is constant over the frame is worked out once per channel; the casts to a byte
  // do the modulo 256.
  for (size_t c = 0; c < bpp && c < 4; ++c) first[c] = static_cast<uint8_t>(7 * frame + c * 60);
  for (size_t y = 0, at = 0; at < bytes; ++y) {
    const size_t end = std::min(bytes, at + rowBytes);
    for (size_t x = 0; at < end; ++x) {
      // In a grey image, frame 1 at x = 3, y = 2 gives 3 + 4 + 7 = 14; the second byte of a BGRA
      // pixel there would be 74.
      const uint8_t base = static_cast<uint8_t>(x + 2 * y);
      for (size_t c = 0; c < bpp && at < end; ++c) p[at++] = static_cast<uint8_t>(base + first[c % 4]);
    }
  }
}

}  // namespace

// The first image or point cloud among the direct children is the sample; null until one has been
// added.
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

// 2 stands for a BGRA image; a grey image, a point cloud and no sample at all give 1.
int IDataDevInput::colorType() const {
  auto* image = dynamic_cast<IDataImage*>(data());
  return image != nullptr && image->s32GetChannelType() == E_IMG_CHANNEL_BGRA ? 2 : 1;
}

// Appends to the buffer and keeps what it already holds. A missing sample, or a point cloud of a
// class other than XYZI, adds nothing.
void IDataDevInput::saveMainDataToBuffer(std::vector<uint8_t>& bytes, int) {
  IData* sample = data();
  if (auto* image = dynamic_cast<IDataImage*>(sample)) {
    const int type = image->s32GetChannelType() == E_IMG_CHANNEL_BGRA ? E_IMG_CHANNEL_BGRA
                                                                       : E_IMG_CHANNEL_GREY;
    image->u32AppendBitmap(type, bytes);
  } else if (auto* cloud = dynamic_cast<IDataPointcloudXYZI*>(sample)) {
    const auto& points = cloud->points();
    const size_t at = bytes.size();
    bytes.resize(at + points.size() * sizeof(IDataPointcloudXYZI::Point));
    // Points are copied in their memory layout, so the bytes follow the Point struct, any padding
    // included.
    if (!points.empty()) std::memcpy(bytes.data() + at, points.data(), points.size() * sizeof(points[0]));
  }
}

IDataDevInput::IDataDevInput(const std::string& description) : IData(description) {}

IDataDevInput::IDataDevInput(const std::string& description, const std::string& identifier)
    : IData(description), m_oIdentifier(identifier) {}

IDataDevInput::~IDataDevInput() {
  // A device kept for the next project must not go on playing this one's records.
  if (m_poUse && m_poCollection) m_poUse->device().setSource(nullptr);
}

// On failure the earlier use and its source stay in place. An empty identifier falls back to
// oGetDeviceName.
bool IDataDevInput::connectToDevice(const std::string& identifier, bool create) {
  if (m_manager == nullptr) return false;
  const std::string& id = identifier.empty() ? oGetDeviceName() : identifier;
  // The new use first: reconnecting to the same device must not let it go.
  std::unique_ptr<Device::DeviceUse> use = m_manager->inputDevices().use(id, create);
  if (!use) return false;
  // Only a different device loses the source; for the same one it is simply set again below.
  if (m_poUse && m_poCollection && &m_poUse->device() != &use->device()) {
    m_poUse->device().setSource(nullptr);
  }
  m_poUse = std::move(use);
  if (m_poCollection) m_poUse->device().setSource(m_poCollection);
  return true;
}

// Takes ownership of the collection. It may come before or after connecting: without a use it is
// just kept, and connectToDevice passes it on.
void IDataDevInput::setInputCollection(InputCollectionBase* collection) {
  m_poCollection.reset(collection);
  if (m_poUse) m_poUse->device().setSource(m_poCollection);
}

namespace {

IDataImage* poImageOf(IDataDevInput& device) {
  auto* image = dynamic_cast<IDataImage*>(device.data());
  if (image == nullptr) {
    image = new IDataImage("Image");
    device.vAppendChild(image);
  }
  return image;
}

// The image's first channel with that shape, made anew when it has another.
IDataImageChannel* poChannelOf(IDataImage& image, int type, int width, int height) {
  IDataImageChannel* channel = image.poIterateImageChannelChilds(nullptr);
  if (channel != nullptr && channel->s32Width() == width && channel->s32Height() == height &&
      channel->s32GetChannelType() == type) {
    return channel;
  }
  delete channel;  // leaves the tree with its links reset
  channel = new IDataImageChannel(type == E_IMG_CHANNEL_GREY ? "Channel Grey" : "Channel BGRA", type,
                                  width, height);
  // The first channel is the image's.
  if (IData* first = image.poGetChild()) {
    // Inserted before the first child, since that may be another node such as the byte count.
    first->vInsert(channel, true);
  } else {
    image.vAppendChild(channel);
  }
  // A new channel's size node is linked to the image's byte count, which is set to match: 640 x
  // 480 in BGRA gives 1228800.
  if (auto* count = dynamic_cast<IDataBasicInt*>(image.poGetChildNamed("Byte Count"))) {
    count->setValue(static_cast<int32_t>(channel->pixels().size()));
    channel->poGetSizeNode()->vSetDynamic(count);
  }
  return channel;
}

void vTakeImage(IDataDevInput& device, const Device::Image& played) {
  IDataImage* image = poImageOf(device);
  // One byte a pixel is grey; any other width is treated as BGRA, and the size check below stops a
  // copy that would not fit.
  const int type = played.bytesPerPixel == 1 ? E_IMG_CHANNEL_GREY : E_IMG_CHANNEL_BGRA;
  IDataImageChannel* channel = poChannelOf(*image, type, played.width, played.height);
  image->vSetPixelFormat(played.format);
  // On a size mismatch the copy is skipped and the channel keeps the pixels it has.
  if (channel->pixels().size() == played.pixels.size()) {
    std::memcpy(channel->pu8GetImgPointer(), played.pixels.data(), played.pixels.size());
  }
}

void vTakeCloud(IDataDevInput& device, const Device::PointCloud& played) {
  auto* cloud = dynamic_cast<IDataPointcloudXYZI*>(device.data());
  if (cloud == nullptr) {
    cloud = new IDataPointcloudXYZI();
    device.vAppendChild(cloud);
  }
  // A reference to the node's own vector, so the resize and the assignments below change the cloud
  // itself.
  auto& points = cloud->points();
  points.resize(played.points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Device::PointCloud::Point& p = played.points[i];
    points[i] = IDataPointcloudXYZI::Point{p.x, p.y, p.z, p.intensity};
  }
  // The cloud is described as a single row, so width times height equals the number of points.
  cloud->u32Width = static_cast<uint32_t>(points.size());
  cloud->u32Height = 1;
}

// The mean of the first channel's grey values (of blue, green and red for BGRA).
void vUpdateGreyLevel(IDataDevInput& device) {
  auto* image = dynamic_cast<IDataImage*>(device.data());
  if (image == nullptr) return;
  auto* level = dynamic_cast<IDataBasicInt*>(image->poGetChildNamed(IDataDevInput::kGreyLevel));
  const IDataImageChannel* channel = image->poIterateImageChannelChilds(nullptr);
  // The level node is optional; without it, or without pixels, the last level stays.
  if (level == nullptr || channel == nullptr || channel->pixels().empty()) return;
  const std::vector<uint8_t>& pixels = channel->pixels();
  const bool bgra = channel->s32GetChannelType() == E_IMG_CHANNEL_BGRA;
  uint64_t sum = 0;
  // Sums all bytes first and takes alpha out afterwards. One pixel 10, 20, 30, 255 gives 315 - 255
  // = 60 over 4 - 1 = 3 values, so level 20.
  for (uint8_t byte : pixels) sum += byte;
  uint64_t count = pixels.size();
  if (bgra) {
    // Alpha is no grey.
    for (size_t i = 3; i < pixels.size(); i += 4) sum -= pixels[i];
    count -= pixels.size() / 4;
  }
  // The integer division drops the fraction.
  if (count > 0) level->setValue(static_cast<int32_t>(sum / count));
}

}  // namespace

// The frame is taken on a frame of its own: the children's run holds only
// this small one a level.
void IDataDevInput::vRun(int mode) {
  // Must come before the children's run, or they would work on the previous frame.
  vTakeFrame();
  IData::vRun(mode);
}

void IDataDevInput::vTakeFrame() {
  Device::SensorScript::Sample shape;
  // Playback needs both a collection and a device, and takes precedence over the script.
  if (m_poCollection && m_poUse) {
    const Device::Frame played = m_poUse->device().delivered();
    if (played.image) vTakeImage(*this, *played.image);
    if (played.cloud) vTakeCloud(*this, *played.cloud);
    // An empty delivery sets the error state but leaves the previous sample in the tree; the next
    // frame clears the state. The script branch does not touch it.
    vSetState(played.empty() ? kStateError : kStateOk);
  } else if (m_manager != nullptr && m_manager->scriptedSample(shape)) {
    IDataImage* image = poImageOf(*this);
    const int type = channelTypeOf(shape.format);
    IDataImageChannel* channel = poChannelOf(*image, type, shape.width, shape.height);
    image->vSetPixelFormat(shape.format);
    // The counter moves only when a scripted frame is made, so successive patterns differ.
    vFillFrame(*channel, ++m_u64Frames, shape.frameLevel);
  }
  // Runs even when no new frame arrived, and then works from the image already in the tree.
  vUpdateGreyLevel(*this);
}
