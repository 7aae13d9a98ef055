#pragma once
// The binary record encoding shared by the command and evaluation sides:
// little-endian; a text or byte vector is a u64 count and its bytes; a list a
// u64 count and its elements; an optional integer a u8 flag and, when set, the
// value; a bool one byte. Writers put 0 in the upper half of every count.
// The reader is bounded by its bytes: a count beyond what is left, or a record
// that ends early, marks it failed and gives empty values from then on.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "platform/archive/ContainerAdapter.h"

class ByteWriter {
 public:
  explicit ByteWriter(ContainerAdapter& out) : m_oOut(out) {}
  void u8(uint8_t value) { m_oOut.append(&value, 1); }
  void u32(uint32_t value);
  void s32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  void count(std::size_t value);
  void boolean(bool value) { u8(value ? 1 : 0); }
  void text(const std::string& value);
  void bytes(const std::vector<uint8_t>& value);
  void optionalInt(const boost::optional<int>& value);
  void u32List(const std::vector<uint32_t>& value);
  void textList(const std::vector<std::string>& value);
  void u32Map(const std::map<uint32_t, uint32_t>& value);

 private:
  ContainerAdapter& m_oOut;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size) : m_pData(data), m_uSize(size) {}
  explicit ByteReader(const ContainerAdapter& in) : ByteReader(in.data(), in.size()) {}

  bool ok() const { return m_bOk; }
  std::size_t remaining() const { return m_uSize - m_uPos; }

  uint8_t u8();
  uint32_t u32();
  int32_t s32() { return static_cast<int32_t>(u32()); }
  // The lower 32 bits of a count; failed when it exceeds remaining() /
  // minElementBytes (no list can hold more elements than bytes are left).
  std::size_t count(std::size_t minElementBytes);
  bool boolean() { return u8() != 0; }
  void text(std::string& out);
  void bytes(std::vector<uint8_t>& out);
  // Only the flag is consumed when it is 0; the value is then left as it was.
  void optionalInt(boost::optional<int>& out);
  void u32List(std::vector<uint32_t>& out);
  void textList(std::vector<std::string>& out);
  // Inserts keeping the first value of a repeated key.
  void u32Map(std::map<uint32_t, uint32_t>& out);

 private:
  bool take(std::size_t n);

  const uint8_t* m_pData;
  std::size_t m_uSize;
  std::size_t m_uPos = 0;
  bool m_bOk = true;
};
