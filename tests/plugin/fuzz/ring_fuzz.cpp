// Fuzz target: the frame ring as the driver stand-in serves it. The input is
// the driver's answer and the ring's bytes:
//   u32 slots, u32 frame size, u32 write index at opening, 4 x u8 later write
//   indexes, then the ring (its length is the mapping's length).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/stelog/SystemLogger.h"
#include "plugin/EmbeddedDataProvider.h"

namespace {

std::string g_dir;

void writeFile(const std::string& path, const void* bytes, size_t size) {
  const std::string next = path + ".new";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n <= 0) abort();
    at += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(next.c_str(), path.c_str()) != 0) abort();
}

void describe(uint32_t slots, uint32_t frameSize, uint32_t writeIndex, size_t ringSize) {
  char text[1024];
  const int n = std::snprintf(text, sizeof text,
                              "phys=0x10000000\nshm_size=%zu\nslots=%u\nframe_size=%u\nwrite_index=%u\n"
                              "ring=%s/ring.bin\n",
                              ringSize, slots, frameSize, writeIndex, g_dir.c_str());
  writeFile(g_dir + "/driver.conf", text, static_cast<size_t>(n));
}

uint32_t word(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ns_log::SystemLogger::getInstance().setLevel(0);
  // Memory-backed when there is such a folder: every input rewrites the ring.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/kestrel-ring-fuzz.XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  g_dir = pattern;
  std::atexit([] {
    for (const char* name : {"/ring.bin", "/driver.conf"}) ::unlink((g_dir + name).c_str());
    ::rmdir(g_dir.c_str());
  });
  setenv("FAKE_FPGA_CONFIG", (g_dir + "/driver.conf").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const uint32_t slots = word(data), frameSize = word(data + 4), openIndex = word(data + 8);
  const uint8_t* ring = data + 16;
  const size_t ringSize = size - 16;
  writeFile(g_dir + "/ring.bin", ring, ringSize);
  describe(slots, frameSize, openIndex, ringSize);

  static auto provider = std::make_unique<Device::EmbeddedDataProvider>(false);
  if (!provider->init()) return 0;
  for (int step = 0; step < 4; ++step) {
    describe(slots, frameSize, data[12 + step], ringSize);
    if (provider->readScan()) {
      const DECODED_SCAN_t* scan = provider->getDecodedScan();
      if (!scan || scan->columnCount > SCAN_MAX_COLUMNS || !provider->getCurrentScan()) __builtin_trap();
    }
  }
  provider->close();
  return 0;
}
