// Writes the fuzz targets' seed corpus from the frames the decoder tests use:
// DIR/decoder/<name> (one frame) and DIR/ring/<name> (the frame in a ring).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/plugin/support/SampleFrames.h"

namespace {

void save(const std::filesystem::path& path, const kestrel_test::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void putWord(kestrel_test::Bytes& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Four slots, the frame in each at growing offsets; read one by one, then all at once.
kestrel_test::Bytes ringOf(const kestrel_test::Bytes& frame) {
  const uint32_t frameSize = static_cast<uint32_t>((frame.size() + 32 + 15) / 16 * 16);
  kestrel_test::Bytes input(16 + 4 * static_cast<size_t>(frameSize), 0);
  putWord(input, 0, 4);
  putWord(input, 4, frameSize);
  putWord(input, 8, 0);
  const uint8_t later[] = {1, 2, 0, 3};
  std::memcpy(input.data() + 12, later, 4);
  for (uint32_t slot = 0; slot < 4; ++slot) {
    std::memcpy(input.data() + 16 + slot * frameSize + (slot == 2 ? 12 : 0), frame.data(), frame.size());
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir / "decoder");
  std::filesystem::create_directories(dir / "ring");
  for (const kestrel_test::SampleFrame& sample : kestrel_test::sampleFrames()) {
    save(dir / "decoder" / sample.name, sample.bytes);
    save(dir / "ring" / sample.name, ringOf(sample.bytes));
  }
  return 0;
}
