#include "teachplus/TeachPlusSample.h"

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"

void getMainData(IData* root, std::string& name, std::vector<uint8_t>& sample,
                 ImagePclType::Values& kind) {
  kind = ImagePclType::NO_DEVICE;
  if (IDataDevInput* input = HelpersIData::poGetModInputDevice(root)) {
    name = input->oGetDeviceName();
    input->saveMainDataToBuffer(sample, 0);
    switch (input->s32DataKind()) {
      case 1: kind = ImagePclType::IMAGE; break;
      case 2: kind = ImagePclType::PCL; break;
      default: break;
    }
    return;
  }
  IDataDevCamera* camera = HelpersIData::poGetCameraDevice(root);
  if (camera == nullptr) return;
  name = "IDataDevCamera";
  const bool colour = camera->s32ColorSetting != 0;
  IDataImage* image = colour ? camera->poColorImage() : camera->poGreyImage();
  if (image == nullptr) return;
  const uint32_t n = image->u32SaveToBitmap(colour, colour ? E_IMG_CHANNEL_BGRA : E_IMG_CHANNEL_GREY);
  const uint8_t* p = image->pu8GetBitmapPointer();
  sample.insert(sample.end(), p, p + n);
  kind = ImagePclType::IMAGE;
}

void getChunkData(IData* root, TeachPlusSaveDspToArmData& record) {
  IDataDevInput* input = HelpersIData::poGetModInputDevice(root);
  if (input == nullptr) return;
  for (const auto& pair : input->chunkData()) {
    record.chunkData.pairs.push_back({pair.first, pair.second});
  }
  if (!record.chunkData.pairs.empty() && record.chunkData.controller.empty()) {
    record.chunkData.controller = input->oGetDeviceName();
  }
}
