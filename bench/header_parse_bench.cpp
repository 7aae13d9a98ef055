// Parse time of a protocol header with 1k, 10k and 100k short attributes
// (' ab="7"', under the endpoints' 1 MiB header bound), beside two floors over
// the same bytes:
// - scan: the search for the header end "/>" that every parse starts with;
// - split: a plain memchr split into (name, value) strings, no checks, no index;
// - split+index: the same plus a hash index of the names.
// Parse lifts the attribute bound to measure the parser itself; Refuse is the
// same bytes with the default bound, what an endpoint pays for such a header.
// Lookup reads every attribute back by name, Serialise writes the header text.
// The last lines give, per size, parse/scan and parse/split, and the time per
// attribute at each size against 1k: flat ratios mean linear growth.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/tavo/TavoHeader.h"

namespace {

const int64_t kSizes[] = {1000, 10000, 100000};

std::string shortName(int64_t i) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(1, kDigits[i % 26]);  // a letter first
  for (i /= 26; i > 0; i /= 36) name += kDigits[i % 36];
  return name;
}

const std::vector<uint8_t>& header(int64_t attributes) {
  static std::map<int64_t, std::vector<uint8_t>> cache;
  std::vector<uint8_t>& bytes = cache[attributes];
  if (bytes.empty()) {
    std::string text = "<TAVO";
    for (int64_t i = 0; i < attributes; ++i) text += ' ' + shortName(i) + "=\"" + std::to_string(i % 10) + '"';
    text += "/>";
    bytes.assign(text.begin(), text.end());
  }
  return bytes;
}

void setCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(header(state.range(0)).size()));
}

void BM_Parse(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  TavoHeader h;
  for (auto _ : state) {
    if (h.fromBytes(bytes.data(), bytes.size(), SIZE_MAX) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(h);
  }
  setCounters(state);
}

void BM_Refuse(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  TavoHeader h;
  for (auto _ : state) {
    if (h.fromVector(bytes) != TavoHeader::kTooManyAttributes) state.SkipWithError("not refused");
    benchmark::DoNotOptimize(h);
  }
  setCounters(state);
}

void BM_Scan(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  for (auto _ : state) {
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while ((p = static_cast<const uint8_t*>(std::memchr(p, '/', static_cast<size_t>(end - p)))) != nullptr &&
           (p + 1 == end || p[1] != '>'))
      ++p;
    benchmark::DoNotOptimize(p);
  }
  setCounters(state);
}

// The plain split, and with `index` also a hash index of the names: what any
// parser that finds duplicates by hashing must at least do.
void split(benchmark::State& state, bool index) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  const char* end = begin + bytes.size();
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unordered_map<std::string, size_t> names;
  for (auto _ : state) {
    pairs.clear();
    names = {};
    const char* p = begin;
    while (const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)))) {
      const char* name = eq;
      while (name[-1] != ' ') --name;
      const char* close = static_cast<const char*>(std::memchr(eq + 2, '"', static_cast<size_t>(end - eq - 2)));
      if (index) names.try_emplace(std::string(name, eq), pairs.size());
      pairs.emplace_back(std::string(name, eq), std::string(eq + 2, close));
      p = close + 1;
    }
    benchmark::DoNotOptimize(pairs.data());
    benchmark::DoNotOptimize(names);
  }
  setCounters(state);
}

void BM_Split(benchmark::State& state) { split(state, false); }
void BM_SplitIndex(benchmark::State& state) { split(state, true); }

void BM_Lookup(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  TavoHeader h;
  if (h.fromBytes(bytes.data(), bytes.size(), SIZE_MAX) != 0) state.SkipWithError("parse failed");
  std::vector<std::string> names;
  for (int64_t i = 0; i < state.range(0); ++i) names.push_back(shortName(i));
  for (auto _ : state) {
    size_t sum = 0;
    std::string value;
    for (const std::string& name : names) {
      h.getAttribute(name, value);
      sum += value.size();
    }
    benchmark::DoNotOptimize(sum);
  }
  setCounters(state);
}

void BM_Serialise(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = header(state.range(0));
  TavoHeader h;
  if (h.fromBytes(bytes.data(), bytes.size(), SIZE_MAX) != 0) state.SkipWithError("parse failed");
  for (auto _ : state) benchmark::DoNotOptimize(h.toString());
  setCounters(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Parse)->Apply(sizes);
BENCHMARK(BM_Refuse)->Apply(sizes);
BENCHMARK(BM_Scan)->Apply(sizes);
BENCHMARK(BM_Split)->Apply(sizes);
BENCHMARK(BM_SplitIndex)->Apply(sizes);
BENCHMARK(BM_Lookup)->Apply(sizes);
BENCHMARK(BM_Serialise)->Apply(sizes);

// Keeps the median time of each benchmark and size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (single || run.aggregate_name == "median")
        m_time[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int64_t n : kSizes) {
      const double parse = time("BM_Parse", n), scan = time("BM_Scan", n), split = time("BM_Split", n),
                   indexed = time("BM_SplitIndex", n);
      if (parse > 0 && scan > 0 && split > 0 && indexed > 0)
        std::printf("%6lld attributes: parse/scan %.0f, parse/split %.2f, parse/split+index %.2f\n",
                    static_cast<long long>(n), parse / scan, parse / split, parse / indexed);
    }
    for (const char* name : {"BM_Parse", "BM_Split", "BM_SplitIndex", "BM_Lookup", "BM_Serialise"}) {
      const double base = time(name, kSizes[0]) / static_cast<double>(kSizes[0]);
      if (base <= 0) continue;
      std::printf("%-11s per attribute against 1k:", name + 3);
      for (int64_t n : kSizes) std::printf(" %.2f", time(name, n) / static_cast<double>(n) / base);
      std::printf("\n");
    }
  }

 private:
  double time(const std::string& name, int64_t n) const {
    const auto it = m_time.find(name + "/" + std::to_string(n));
    return it == m_time.end() ? 0.0 : it->second;
  }

  std::map<std::string, double> m_time;  // median real time per benchmark and size
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
