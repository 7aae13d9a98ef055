/*
 * Reads from the data tree what goes with a recorded run: the main sample with its device name and
 * kind, and the chunk settings as text pairs. getMainData and getChunkData each look up the input
 * device themselves, and only getMainData turns to the camera when there is none. The copy helpers
 * and the chunk pairs append to what the caller passes in, so its earlier content stays.
 */
#include "teachplus/TeachPlusSample.h"

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/serializer/PointCloudDump.h"

namespace {

constexpr char kGain[] = "Chunk Gain";

// The gain selectors whose gain is recorded.
bool bIsRecordedSelector(const std::string& name) {
  return name == "Analog All" || name == "Digital All";
}

}  // namespace

void getMainData(IData* root, std::string& name, std::vector<uint8_t>& sample,
                 ImagePclType::Values& kind) {
  kind = ImagePclType::NO_DEVICE;
  if (IDataDevInput* input = HelpersIData::poGetModInputDevice(root)) {
    name = input->oGetDeviceName();
    input->saveMainDataToBuffer(sample, 0);
    // A data kind other than 1 and 2 leaves NO_DEVICE although the name is already set; the camera
    // is not tried then either.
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
  // Without a picture the name stays "IDataDevCamera" while the kind stays NO_DEVICE, so the kind
  // tells whether there is a sample.
  if (image == nullptr) return;
  copyImageToVector(*image, colour, sample);
  kind = ImagePclType::IMAGE;
}

void copyImageToVector(IDataImage& image, bool colour, std::vector<uint8_t>& bytes) {
  const uint32_t n = colour ? image.u32SaveToBitmap(true, E_IMG_CHANNEL_BGRA)
                            : image.u32SaveToBitmap(false, E_IMG_CHANNEL_GREY);
  // Fetched after the save, whose result is the number of bytes to copy from here.
  const uint8_t* p = image.pu8GetBitmapPointer();
  bytes.insert(bytes.end(), p, p + n);
}

void copyPclToVector(const IDataPointcloudXYZI& cloud, std::vector<uint8_t>& bytes) {
  Transporter::PointCloudDump(cloud, bytes);
}

void getChunkData(IData* root, TeachPlusSaveDspToArmData& record) {
  IDataDevInput* input = HelpersIData::poGetModInputDevice(root);
  if (input == nullptr) return;
  const std::vector<ChunkMapping> mappings = input->getChunkMappings();
  bool gainSeen = false;
  for (const ChunkMapping& mapping : mappings) {
    // Skipped before the gain check, so a gain with access mode 0 does not use up the one gain
    // that counts.
    if (mapping.state.getAccessMode() == 0) continue;
    const std::string description = mapping.node->oGetDescription();
    if (description != kGain) {
      record.chunkData.pairs.push_back({description, mapping.node->oValueAsText()});
      continue;
    }
    if (gainSeen) continue;
    // Set before the selector is known: a first gain under another selector uses up the turn, and
    // a later "Analog All" gain is left out.
    gainSeen = true;
    const auto* selector = dynamic_cast<const IDataBasicEnum*>(mapping.node->poGetParent());
    const std::string name = selector != nullptr ? selector->oValueAsText() : std::string();
    if (bIsRecordedSelector(name)) {
      record.chunkData.pairs.push_back({name + "." + description, mapping.node->oValueAsText()});
    }
  }
  if (record.chunkData.pairs.empty() || mappings.empty()) return;
  // Taken from the first mapping even if the loop skipped that one.
  if (const IData* controller = mappings.front().node->poGetParent()) {
    record.chunkData.controller = controller->oGetDescription();
  }
}
