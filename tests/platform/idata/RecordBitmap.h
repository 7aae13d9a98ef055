#pragma once
// A record file as recording writes it: the bitmap of a w x h grey image
// whose pixels all hold `level`.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/idata/IDataImage.h"

inline std::vector<uint8_t> greyRecord(int width, int height, uint8_t level) {
  IDataImage image;
  auto* channel = new IDataImageChannel("Channel Grey", E_IMG_CHANNEL_GREY, width, height);
  image.vAppendChild(channel);
  std::memset(channel->pu8GetImgPointer(), level, channel->pixels().size());
  const uint32_t n = image.u32SaveToBitmap(false, E_IMG_CHANNEL_GREY);
  return std::vector<uint8_t>(image.pu8GetBitmapPointer(), image.pu8GetBitmapPointer() + n);
}
