/*
 * Owns a byte block copied in from the caller, whose buffer may be released after vSetBytes
 * returns.
 */
#pragma once
// A node that holds a block of bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/idata/IData.h"

class IDataBinary : public IData {
 public:
  explicit IDataBinary(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT)
      : IData(description, ioType) {}

  const std::vector<uint8_t>& bytes() const { return m_oBytes; }
  void vSetBytes(const uint8_t* data, size_t length) { m_oBytes.assign(data, data + length); }

  // The text is the byte count in decimal, not the content: a block of 12 bytes reads "12".
  std::string oValueAsText() const override { return std::to_string(m_oBytes.size()); }
  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataBinary*>(&source)) m_oBytes = s->m_oBytes;
  }

 private:
  std::vector<uint8_t> m_oBytes;
};
