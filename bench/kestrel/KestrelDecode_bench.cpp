// Decoded profiles per second for 2048-column linearised frames, beside a
// plain copy of the same frame bytes: the copy is the floor any decoder that
// touches every byte pays.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plugin/ScannerDecoderTK.h"
#include "platform/stelog/SystemLogger.h"
#include "tests/plugin/support/FrameBuilder.h"

namespace {

// The static local is built on the first call and shared after that. Both benchmarks fetch it
// before their loops, so building the frame is never timed and both work on identical bytes.
const kestrel_test::Bytes& frame() {
  static const kestrel_test::Bytes bytes = kestrel_test::linearFrame({});
  return bytes;
}

void BM_DecodeLinearised2048(benchmark::State& state) {
  Device::ScannerDecoderTK decoder;
  auto scan = std::make_unique<DECODED_SCAN_t>();
  const kestrel_test::Bytes& bytes = frame();
  for (auto _ : state) {
    // Zeroed afresh each iteration so nothing from the previous decode carries over; the scan
    // buffer is the part that is reused.
    M2_GL_PIC_t pic{};
    pic.frame = pic.mainContainer = bytes.data();
    pic.scanLength = static_cast<int32_t>(bytes.size());
    pic.decoded = scan.get();
    // Only a return of 1 counts as decoded; anything else marks the run as failed instead of
    // reporting its speed.
    if (decoder.decodeScanData(&pic, scan.get()) != 1) state.SkipWithError("decode failed");
    // Index 2047 is the last of the 2048 columns. Together with the clobber it keeps the compiler
    // from dropping the decoder's writes.
    benchmark::DoNotOptimize(scan->peaks[2047][0].x);
    benchmark::ClobberMemory();
  }
  // One iteration is one frame, so items per second reads as profiles per second.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeLinearised2048);

void BM_CopyFrameBytes(benchmark::State& state) {
  const kestrel_test::Bytes& bytes = frame();
  std::vector<uint8_t> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyFrameBytes);

}  // namespace

int main(int argc, char** argv) {
  ns_log::SystemLogger::getInstance().setLevel(0);
  benchmark::Initialize(&argc, argv);
  // Initialize takes the flags it knows out of argv, so whatever is left is unknown and stops the
  // program before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
