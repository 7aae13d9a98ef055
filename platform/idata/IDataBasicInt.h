#pragma once

#include <cstdint>

#include "platform/idata/IDataBasicRange.h"

class IDataBasicInt : public IDataBasicRange<int32_t> {
 public:
  explicit IDataBasicInt(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                       int32_t value = 0)
      : IDataBasicRange<int32_t>(description, ioType, value) {}
};
