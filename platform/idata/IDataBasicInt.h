#pragma once
// The integer value nodes, 32 and 64 bits wide.

#include <cstdint>

#include "platform/idata/IDataBasicRange.h"

class IDataBasicInt : public IDataBasicRange<int32_t> {
 public:
  using IDataBasicRange<int32_t>::IDataBasicRange;
};

class IDataBasicInt64 : public IDataBasicRange<int64_t> {
 public:
  using IDataBasicRange<int64_t>::IDataBasicRange;
};
