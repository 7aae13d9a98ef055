/*
 * Holds pixels in channel nodes below an image node and writes them out as bitmap files. The image
 * takes its size and type from its first channel, and callers walk the channels with an iterator
 * that skips other children. Saving reads that first channel too, converts between grey and BGRA
 * where needed, and either refills the image's own buffer or appends to the caller's.
 */
#include "platform/idata/IDataImage.h"

#include <cstring>
#include <utility>

#include "platform/idata/IDataBasicInt.h"

// Negative sizes become 0, so -5 x 10 gives an empty buffer. The buffer size is computed from the
// width and height members, so these must be declared before it.
IDataImageChannel::IDataImageChannel(const std::string& description, int channelType, int width,
                                     int height)
    : IData(description, E_IO_TYPE_RESULT),
      m_s32ChannelType(channelType),
      m_s32Width(width > 0 ? width : 0),
      m_s32Height(height > 0 ? height : 0),
      m_oPixels(static_cast<size_t>(m_s32Width) * m_s32Height * s32BytesPerPixel(channelType)) {
  vAppendChild(new IDataBasicInt("Size", E_IO_TYPE_LINKABLE_INPUT));
}

// Any type other than BGRA counts as one byte per pixel, including 0.
int IDataImageChannel::s32BytesPerPixel(int channelType) {
  return channelType == E_IMG_CHANNEL_BGRA ? 4 : 1;
}

IDataImage* IDataImageChannel::poGetImage() const {
  return dynamic_cast<IDataImage*>(poGetParent());
}

IDataBasicInt* IDataImageChannel::poGetSizeNode() const {
  return dynamic_cast<IDataBasicInt*>(poGetChild());
}

// All or nothing: on false the channel keeps its former type, size and pixels.
bool IDataImageChannel::bAssign(int channelType, int width, int height,
                                std::vector<uint8_t> pixels) {
  if (width < 0 || height < 0) return false;
  // Computed in 64 bits, where even the largest int sides times 4 still fit. A 640 x 480 BGRA
  // frame must bring exactly 1228800 bytes.
  const uint64_t size =
      uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * s32BytesPerPixel(channelType);
  if (pixels.size() != size) return false;
  m_s32ChannelType = channelType;
  m_s32Width = width;
  m_s32Height = height;
  m_oPixels = std::move(pixels);
  return true;
}

IDataImage::IDataImage(const std::string& description, eI_IO_TYPE ioType)
    : IData(description, ioType) {}

// Pass null for the first channel, then the last result for the next. The search restarts at the
// first child each time; a previous channel no longer among the children ends the walk with null.
IDataImageChannel* IDataImage::poIterateImageChannelChilds(
    const IDataImageChannel* previous) const {
  bool passed = previous == nullptr;
  for (IData* child : children()) {
    auto* channel = dynamic_cast<IDataImageChannel*>(child);
    if (channel == nullptr) continue;
    if (passed) return channel;
    if (channel == previous) passed = true;
  }
  return nullptr;
}

uint8_t* IDataImage::pu8FindImgPointer(int channelType) const {
  for (IDataImageChannel* c = poIterateImageChannelChilds(nullptr); c != nullptr;
       c = poIterateImageChannelChilds(c)) {
    if (c->s32GetChannelType() == channelType) return c->pu8GetImgPointer();
  }
  return nullptr;
}

int IDataImage::s32GetChannelType() const {
  const IDataImageChannel* first = poIterateImageChannelChilds(nullptr);
  return first != nullptr ? first->s32GetChannelType() : 0;
}

int IDataImage::s32Width() const {
  const IDataImageChannel* first = poIterateImageChannelChilds(nullptr);
  return first != nullptr ? first->s32Width() : 0;
}

int IDataImage::s32Height() const {
  const IDataImageChannel* first = poIterateImageChannelChilds(nullptr);
  return first != nullptr ? first->s32Height() : 0;
}

int IDataImage::s32PixelFormat() const {
  // A negative value means no format was set, and the first channel decides.
  if (m_s32PixelFormat >= 0) return m_s32PixelFormat;
  switch (s32GetChannelType()) {
    case 0: return 0;
    case E_IMG_CHANNEL_BGRA: return 2;
    default: return 1;
  }
}

namespace {

// Low byte first, as the bitmap format requires: 0x1234 becomes 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One pixel of the source channel as blue, green, red.
void bgrAt(const IDataImageChannel& c, size_t index, uint8_t bgr[3]) {
  const std::vector<uint8_t>& p = c.pixels();
  if (c.s32GetChannelType() == E_IMG_CHANNEL_BGRA) {
    // The index counts pixels, not bytes: pixel 5 starts at byte 20. The fourth byte is left out.
    for (int i = 0; i < 3; ++i) bgr[i] = p[index * 4 + i];
  } else {
    bgr[0] = bgr[1] = bgr[2] = p[index];
  }
}

}  // namespace

// Clearing first means a failed save returns 0 and leaves the buffer empty, not holding the
// previous picture.
uint32_t IDataImage::u32SaveToBitmap(bool, int channelType) {
  m_oBitmap.clear();
  return u32AppendBitmap(channelType, m_oBitmap);
}

// Existing bytes stay in front, and the return value counts only the appended ones. On 0 the
// buffer is unchanged.
uint32_t IDataImage::u32AppendBitmap(int channelType, std::vector<uint8_t>& bitmap) {
  const IDataImageChannel* source = poIterateImageChannelChilds(nullptr);
  if (source == nullptr || source->pixels().empty()) return 0;
  if (channelType != E_IMG_CHANNEL_GREY && channelType != E_IMG_CHANNEL_BGRA) return 0;
  const bool grey = channelType == E_IMG_CHANNEL_GREY;
  const uint32_t w = static_cast<uint32_t>(source->s32Width());
  const uint32_t h = static_cast<uint32_t>(source->s32Height());
  // Bitmap rows are padded to a multiple of 4 bytes: a grey width of 5 takes 8. Four-byte pixels
  // need no padding.
  const uint32_t rowBytes = grey ? (w + 3u) & ~3u : w * 4u;
  const uint32_t palette = grey ? 256u * 4u : 0u;
  // File header, info header and palette: pixels start at byte 1078 for grey and 54 for colour.
  const uint32_t offset = 14u + 40u + palette;
  const uint32_t total = offset + rowBytes * h;
  const size_t start = bitmap.size();
  bitmap.reserve(start + total);
  bitmap.push_back('B');
  bitmap.push_back('M');
  put32(bitmap, total);
  put32(bitmap, 0);
  put32(bitmap, offset);
  put32(bitmap, 40);
  put32(bitmap, w);
  // A positive height declares the rows bottom-up, which the row loop below must match.
  put32(bitmap, h);
  put16(bitmap, 1);
  put16(bitmap, grey ? 8 : 32);
  for (uint32_t v : {0u, rowBytes * h, 2835u, 2835u, grey ? 256u : 0u, 0u}) put32(bitmap, v);
  // Equal blue, green and red for each entry, so a pixel value is its own grey level: 128 gives
  // 0x808080.
  for (uint32_t i = 0; grey && i < 256; ++i) put32(bitmap, i * 0x010101u);
  // Rows are written in place: a 1280 x 1024 picture is recorded many times a second.
  const size_t header = bitmap.size();
  // The zero fill also supplies the row padding, which the loop does not write.
  bitmap.resize(start + total, 0);
  const bool sameLayout = grey == (source->s32GetChannelType() != E_IMG_CHANNEL_BGRA);
  const size_t sourceRow = static_cast<size_t>(w) * (grey ? 1u : 4u);
  // The last source row goes first in the file. Testing before the decrement lets the unsigned
  // counter reach row 0 without wrapping.
  for (uint32_t row = h; row-- > 0;) {
    uint8_t* out = bitmap.data() + header + static_cast<size_t>(h - 1 - row) * rowBytes;
    if (sameLayout) {
      // Copies the unpadded source width, so a grey row of 5 fills 5 of its 8 bytes.
      std::memcpy(out, source->pixels().data() + static_cast<size_t>(row) * sourceRow, sourceRow);
      if (!grey) {
        for (uint32_t col = 0; col < w; ++col) out[col * 4u + 3u] = 0xFF;
      }
      continue;
    }
    for (uint32_t col = 0; col < w; ++col) {
      uint8_t bgr[3];
      bgrAt(*source, static_cast<size_t>(row) * w + col, bgr);
      if (grey) {
        // The weights add up to 256, so white stays 255 after the shift; pure green gives 149.
        out[col] = static_cast<uint8_t>((bgr[0] * 29u + bgr[1] * 150u + bgr[2] * 77u) >> 8);
      } else {
        out[col * 4u] = bgr[0];
        out[col * 4u + 1u] = bgr[1];
        out[col * 4u + 2u] = bgr[2];
        out[col * 4u + 3u] = 0xFF;
      }
    }
  }
  return total;
}
