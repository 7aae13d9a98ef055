// Project rows that deliver images: a channel node's image (BMP or raw bytes)
// and the input device's camera image (BMP or JPEG, either also as Base64).

#include <algorithm>

#include "evaluation/CommandAgentProjectRequest.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/HelpersIDataImage.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataText.h"

namespace {

// Content codes of the camera image; the command thread turns them back into text.
constexpr uint32_t kBmp = 0x11;
constexpr uint32_t kJpg = 0x12;
// The upper digit separates plain (1) from Base64 (2), the lower one BMP (1) from JPEG (2).
constexpr uint32_t kBmpBase64 = 0x21;
constexpr uint32_t kJpgBase64 = 0x22;

// The raw bytes: as many as the node linked to the channel's size node counts,
// but never more than the channel holds.
bool bRawBytes(IDataImageChannel& channel, Message& m) {
  IDataBasicInt* size = channel.poGetSizeNode();
  if (size == nullptr || !size->bIsDynamic()) return false;
  const auto* count = dynamic_cast<const IDataBasicInt*>(size->oGetDynamic(true));
  // A negative count must stop here: converted to size_t it would become huge, and the limit below
  // would turn it into the whole channel.
  if (count == nullptr || count->value() < 0) return false;
  // A count of 5000 on a channel of 4096 gives 4096, a count of 100 gives 100. A count of 0
  // succeeds with no bytes.
  const size_t n = std::min(static_cast<size_t>(count->value()), channel.pixels().size());
  m.setData(channel.pu8GetImgPointer(), n);
  return true;
}

void vGetImage(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH") || !r.has("TYPE")) return;
  IData* node = r.root() != nullptr ? r.root()->poGetIDataByPath(r.text("PATH")) : nullptr;
  // The cast of a null pointer is null, so a missing root and a node of another type end in the
  // same test.
  auto* channel = dynamic_cast<IDataImageChannel*>(node);
  if (channel == nullptr) return;
  const std::string type = r.text("TYPE");
  if (type == "BMP") {
    IDataImage* image = channel->poGetImage();
    if (image == nullptr) return;
    // The bitmap pointer is fetched only after this call has built the bitmap and reported a
    // length; 0 means there is nothing to send.
    const uint32_t length = image->u32SaveToBitmap(false, channel->s32GetChannelType());
    if (length == 0) return;
    r.m.setData(image->pu8GetBitmapPointer(), length);
  } else if (type != "RAW" || !bRawBytes(*channel, r.m)) {
    return;
  }
  // Reached by both types: for RAW, bRawBytes has already filled the payload inside the condition
  // above.
  r.ok();
}

// Without CONTENT_TYPE the answer is a plain JPEG. The texts are matched exactly, so "Bmp" or
// "JPG/BASE64" returns false, which the caller reports as a wrong parameter.
bool bContentCode(const ProjectRequest& r, uint32_t& code) {
  if (!r.has("CONTENT_TYPE")) {
    code = kJpg;
    return true;
  }
  const std::string text = r.text("CONTENT_TYPE");
  if (text == "bmp" || text == "BMP") {
    code = kBmp;
  } else if (text == "bmp/base64") {
    code = kBmpBase64;
  } else if (text == "jpg" || text == "JPG") {
    code = kJpg;
  } else if (text == "jpg/base64") {
    code = kJpgBase64;
  } else {
    return false;
  }
  return true;
}

// Converts the image's first channel only. `jpeg` must come in empty, since its being filled is
// the sign of success.
bool bJpeg(IDataImage& image, std::vector<uint8_t>& jpeg) {
  IDataImageChannel* first = image.poIterateImageChannelChilds(nullptr);
  if (first == nullptr) return false;
  const int type = first->s32GetChannelType();
  if (type == E_IMG_CHANNEL_BGRA) {
    HelpersIDataImage::convertBGRAtoJPEG(first->pu8GetImgPointer(), first->s32Width(),
                                         first->s32Height(), jpeg);
  } else if (type == E_IMG_CHANNEL_GREY || type == E_IMG_CHANNEL_GREY8) {
    HelpersIDataImage::convertGreyToJPEG(first->pu8GetImgPointer(), first->s32Width(),
                                         first->s32Height(), jpeg);
  }
  // Covers a channel type without a converter as well as a conversion that produced nothing.
  return !jpeg.empty();
}

// Base64 turns every 3 bytes into 4 characters: 3000 bytes of image become a payload of 4000.
void vSetBase64(Message& m, const uint8_t* data, size_t length) {
  m.setData(base64_encode(data, length));
}

void vGetCameraImage(ProjectRequest& r) REQUIRES(g_RunMutex) {
  uint32_t code = 0;
  if (!bContentCode(r, code)) {
    r.result = E_TCP_WRONG_PARAMETER;
    return;
  }
  IDataDevInput* device = HelpersIData::poGetModInputDevice(r.root());
  auto* image = device != nullptr ? dynamic_cast<IDataImage*>(device->data()) : nullptr;
  if (image == nullptr) return;
  if (code == kBmp || code == kBmpBase64) {
    // Just two kinds of bitmap are requested: grey for E_IMG_CHANNEL_GREY, BGRA for every other
    // type.
    const int type = image->s32GetChannelType() == E_IMG_CHANNEL_GREY ? E_IMG_CHANNEL_GREY
                                                                      : E_IMG_CHANNEL_BGRA;
    const uint32_t length = image->u32SaveToBitmap(false, type);
    if (length == 0) return;
    if (code == kBmp) {
      r.m.setData(image->pu8GetBitmapPointer(), length);
    } else {
      vSetBase64(r.m, image->pu8GetBitmapPointer(), length);
    }
  } else {
    std::vector<uint8_t> jpeg;
    if (!bJpeg(*image, jpeg)) return;
    if (code == kJpg) {
      r.m.setData(jpeg);
    } else {
      vSetBase64(r.m, jpeg.data(), jpeg.size());
    }
  }
  // Set only once the payload is in place, so a request that failed above keeps its parameter.
  // With no CONTENT_TYPE given it becomes 0x12.
  r.m.m_stThreadMsg.u32MsgParam = code;
  r.ok();
}

constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_GET_IMAGE, true, vGetImage},
    {E_CMD_PROJECT_GET_CAM_IMAGE, true, vGetCameraImage},
};

}  // namespace

const ProjectRow* poImageRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
