/*
 * Writes and reads a font as one flat byte sequence. Saving walks the map, whose key order gives
 * the ascending codes that parsing demands. Parsing goes through a bounded reader into a local
 * map, and loading replaces the member only after the whole input was accepted.
 */
#include "platform/idata/IDataOcrFont.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'Q', 'B', 'F', '1'};

// Lowest byte first, whatever the host order: 258 is written as 2, 1, 0, 0.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads from a bounded range; every read checks what is left.
struct Reader {
  const uint8_t* p;
  size_t left;
  // Compares before moving, so a failed read leaves both position and remainder untouched.
  bool take(size_t n, const uint8_t*& at) {
    if (n > left) return false;
    at = p;
    p += n;
    left -= n;
    return true;
  }
  bool u32(uint32_t& v) {
    const uint8_t* at = nullptr;
    if (!take(4, at)) return false;
    v = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
        static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    return true;
  }
  bool u8(uint8_t& v) {
    const uint8_t* at = nullptr;
    if (!take(1, at)) return false;
    v = *at;
    return true;
  }
};

}  // namespace

void IDataOcrFont::vSaveToBuffer(std::vector<uint8_t>& out) const {
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  putU32(out, static_cast<uint32_t>(m_oGlyphs.size()));
  for (const auto& [code, glyph] : m_oGlyphs) {
    putU32(out, code);
    out.push_back(glyph.width);
    out.push_back(glyph.height);
    out.insert(out.end(), glyph.pixels.begin(), glyph.pixels.end());
  }
}

bool IDataOcrFont::bParse(const uint8_t* data, size_t size, Glyphs& glyphs) {
  Reader in{data, size};
  const uint8_t* magic = nullptr;
  uint32_t count = 0;
  if (data == nullptr || !in.take(sizeof kMagic, magic) ||
      std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !in.u32(count) || count > kMaxGlyphs) {
    return false;
  }
  Glyphs read;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = 0;
    Glyph glyph;
    const uint8_t* pixels = nullptr;
    // The size check comes before the pixels are taken; the product is formed in size_t, at most
    // 255 * 255 = 65025 bytes.
    if (!in.u32(code) || !in.u8(glyph.width) || !in.u8(glyph.height) || glyph.width == 0 ||
        glyph.height == 0 || !in.take(size_t{glyph.width} * glyph.height, pixels)) {
      return false;
    }
    // Ascending codes: one glyph per character, and one file per font.
    if (!read.empty() && code <= read.rbegin()->first) return false;
    glyph.pixels.assign(pixels, pixels + size_t{glyph.width} * glyph.height);
    read.emplace_hint(read.end(), code, std::move(glyph));
  }
  // Bytes left after the last glyph make the input invalid; the caller's map is written only past
  // this point.
  if (in.left != 0) return false;
  glyphs = std::move(read);
  return true;
}

bool IDataOcrFont::bLoadFromBuffer(const uint8_t* data, size_t size) {
  Glyphs read;
  if (!bParse(data, size, read)) return false;
  m_oGlyphs = std::move(read);
  return true;
}
