#pragma once
// The font of an OCR module: one grey glyph per character code. It travels as
// a font file (".q_bf"), all numbers little-endian:
//   "QBF1"                          magic
//   u32 count                       glyphs, at most kMaxGlyphs
//   count times, codes ascending:   u32 code, u8 width, u8 height (both 1 or more),
//                                   width * height grey bytes, row by row

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/idata/IData.h"

class IDataOcrFont : public IData {
 public:
  static constexpr const char* kDescription = "Font";
  static constexpr uint32_t kMaxGlyphs = 65536;

  struct Glyph {
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint8_t> pixels;  // width * height
    bool operator==(const Glyph& o) const {
      return width == o.width && height == o.height && pixels == o.pixels;
    }
  };
  using Glyphs = std::map<uint32_t, Glyph>;

  explicit IDataOcrFont(const std::string& description = kDescription) : IData(description) {}

  const Glyphs& glyphs() const { return m_oGlyphs; }
  // Each glyph's pixels are width * height bytes, or its file does not read back.
  void vSetGlyphs(Glyphs glyphs) { m_oGlyphs = std::move(glyphs); }

  // Appends the font file.
  void vSaveToBuffer(std::vector<uint8_t>& out) const;
  // Takes the glyphs of a font file; false, with the font unchanged, for bytes
  // that are not exactly one font file.
  bool bLoadFromBuffer(const uint8_t* data, size_t size);
  // The glyphs of a font file; false for anything else.
  static bool bParse(const uint8_t* data, size_t size, Glyphs& glyphs);

  // The number of glyphs.
  std::string oValueAsText() const override { return std::to_string(m_oGlyphs.size()); }
  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataOcrFont*>(&source)) m_oGlyphs = s->m_oGlyphs;
  }

 private:
  Glyphs m_oGlyphs;
};
