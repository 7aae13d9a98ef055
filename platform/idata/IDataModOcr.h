#pragma once
// An OCR module: reads characters with the glyphs of its font (child "Font").

#include <string>

#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataOcrFont.h"

class IDataModOcr : public IDataMod {
 public:
  static constexpr const char* kDescription = "Module OCR";

  explicit IDataModOcr(const std::string& description = kDescription) : IDataMod(description) {
    vAppendChild(new IDataOcrFont());
  }

  // The font child, or null once it was removed.
  IDataOcrFont* poGetFont() const {
    return dynamic_cast<IDataOcrFont*>(poGetChildNamed(IDataOcrFont::kDescription));
  }
};
