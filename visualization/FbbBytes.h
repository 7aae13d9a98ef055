#pragma once
// Flatbuffer bytes as the two halves pass them: built with one start size,
// handed on as a vector, and read only after they verify.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace WebVisualization {

// Most answers fit; a builder grows when one does not.
constexpr std::size_t kBuilderSize = 1024;

// The finished buffer of `builder` as bytes.
inline std::vector<uint8_t> finishedBytes(const flatbuffers::FlatBufferBuilder& builder) {
  return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// The root table of `bytes`, or null when they are not a valid `Table`.
template <typename Table>
const Table* verifiedRoot(const std::vector<uint8_t>& bytes) {
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(bytes.data());
}

}  // namespace WebVisualization
