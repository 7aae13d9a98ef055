/*
 * Gives the 64-bit integer node its own class, with limits and checks inherited from the range
 * template.
 */
#pragma once

#include <cstdint>

#include "platform/idata/IDataBasicRange.h"

class IDataBasicInt64 : public IDataBasicRange<int64_t> {
 public:
  explicit IDataBasicInt64(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                       int64_t value = 0)
      : IDataBasicRange<int64_t>(description, ioType, value) {}
};
