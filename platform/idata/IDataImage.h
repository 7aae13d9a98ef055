#pragma once
// An image and its channels. The image holds "Width" and "Height" and one or more
// channel children; each channel holds its pixels, rows packed, in the layout of
// its channel type, and a "Size" node that a project links to the node holding
// the channel's byte count.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/idata/IData.h"

class IDataBasicInt;
class IDataImage;

// Channel types used by the callers.
enum eIMG_CHANNEL_TYPE : int {
  E_IMG_CHANNEL_GREY = 1,   // one byte a pixel
  E_IMG_CHANNEL_GREY8 = 8,  // one byte a pixel, the grey channel of a colour image
  E_IMG_CHANNEL_BGRA = 9,   // four bytes a pixel: blue, green, red, alpha
};

class IDataImageChannel : public IData {
 public:
  IDataImageChannel(const std::string& description, int channelType, int width, int height);

  // The image the channel belongs to, or null.
  IDataImage* poGetImage() const;
  int s32GetChannelType() const { return m_s32ChannelType; }
  int s32Width() const { return m_s32Width; }
  int s32Height() const { return m_s32Height; }
  static int s32BytesPerPixel(int channelType);

  uint8_t* pu8GetImgPointer() { return m_oPixels.data(); }
  const std::vector<uint8_t>& pixels() const { return m_oPixels; }
  // The node linked to the byte count: "Size".
  IDataBasicInt* poGetSizeNode() const;
  // Takes a whole picture; false, and nothing changes, when the pixels do not fill it.
  bool bAssign(int channelType, int width, int height, std::vector<uint8_t> pixels);

 private:
  int m_s32ChannelType;
  int m_s32Width;
  int m_s32Height;
  std::vector<uint8_t> m_oPixels;
};

class IDataImage : public IData {
 public:
  explicit IDataImage(const std::string& description = "Image", eI_IO_TYPE ioType = E_IO_TYPE_RESULT);

  // The next channel child after `previous` (the first for null), or null.
  IDataImageChannel* poIterateImageChannelChilds(const IDataImageChannel* previous) const;
  // The pixels of the channel of that type, or null.
  uint8_t* pu8FindImgPointer(int channelType) const;
  // The type of the first channel; 0 without channel.
  int s32GetChannelType() const;
  int s32Width() const;
  int s32Height() const;
  // The pixel-format value (1 and 6 grey, 2 to 5 and 7 colour): the one set, else
  // 1 for a grey first channel, 2 for a colour one, 0 without channel.
  int s32PixelFormat() const;
  void vSetPixelFormat(int format) { m_s32PixelFormat = format; }
  // The pixel-format value as set; -1 while it follows the first channel.
  int s32PixelFormatSetting() const { return m_s32PixelFormat; }

  // Writes a bottom-up BMP of the first channel in the layout of `channelType`
  // (1: 8-bit grey with a palette, 9: 32-bit BGRA) and returns its byte count;
  // 0 when the image has no pixels or the type is neither. The bool is accepted
  // for either reading and changes nothing.
  uint32_t u32SaveToBitmap(bool flag, int channelType);
  // The same bitmap written at the end of `out`, not kept here; its size.
  uint32_t u32AppendBitmap(int channelType, std::vector<uint8_t>& out);
  const uint8_t* pu8GetBitmapPointer() const { return m_oBitmap.data(); }

 private:
  std::vector<uint8_t> m_oBitmap;  // the last bitmap written
  int m_s32PixelFormat = -1;       // -1: from the first channel
};
