#pragma once
// An ordered sequence of byte vectors inside one base adapter (a message
// payload). Framing: each vector is a u64 little-endian byte count followed by
// its bytes, one after the other. The base is kept complete after every call,
// so a payload is whole as soon as its writer returns. The adapter itself acts
// as the current vector.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/archive/ContainerAdapter.h"

class MultiVectorAdapter : public ContainerAdapter {
 public:
  enum Mode { kRead = 0, kBuild = 1 };

  // kBuild empties the base and starts vector 0; kRead parses the base. A base
  // whose framing does not add up exactly holds no vector (valid() is false).
  MultiVectorAdapter(ContainerAdapter& base, int mode);

  bool valid() const { return m_bValid; }
  std::size_t vectorCount() const { return m_oOffsets.size(); }
  // False (and the current vector is an empty one that takes no writes) when
  // the index names no vector.
  bool selectVector(std::size_t index);
  // Appends a new empty vector and makes it current.
  void nextVector();

  const uint8_t* data() const override;
  std::size_t size() const override;
  void insertAt(std::size_t offset, const uint8_t* first, const uint8_t* last) override;
  void clear() override;
  void overwrite(std::size_t offset, const uint8_t* bytes, std::size_t count) override;

 private:
  uint64_t lengthOf(std::size_t index) const;
  void setLength(std::size_t index, uint64_t length);

  ContainerAdapter& m_oBase;
  std::vector<std::size_t> m_oOffsets;  // offset of each vector's count in the base
  std::size_t m_uCurrent = 0;
  bool m_bValid = true;
};
