#pragma once
// A camera device module: its current picture in colour ("Image Color", one BGRA
// channel) and grey ("Image Grey", one grey channel); the colour setting chooses.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/InputCollectionBase.h"

class IDataDevCamera : public IDataMod {
 public:
  IDataDevCamera(const std::string& description, int width, int height)
      : IDataMod(description) {
    auto* color = new IDataImage("Image Color");
    color->vAppendChild(new IDataImageChannel("Channel BGRA", E_IMG_CHANNEL_BGRA, width, height));
    vAppendChild(color);
    auto* grey = new IDataImage("Image Grey");
    grey->vAppendChild(new IDataImageChannel("Channel Grey", E_IMG_CHANNEL_GREY, width, height));
    vAppendChild(grey);
  }

  int s32ColorSetting = 0;  // 0: grey pictures
  int64_t s64ImageFormat = 1;  // of the camera's settings; 1: grey

  // Teach-plus playback: the collection of the recording; the camera owns it.
  void setInputCollection(InputCollectionBase* collection) { m_poCollection.reset(collection); }
  InputCollectionBase* getInputCollection() const { return m_poCollection.get(); }

  IDataImage* poColorImage() const { return poImage("Image Color"); }
  IDataImage* poGreyImage() const { return poImage("Image Grey"); }

 private:
  IDataImage* poImage(const char* name) const {
    return dynamic_cast<IDataImage*>(poGetChildNamed(name));
  }

  std::unique_ptr<InputCollectionBase> m_poCollection;
};
