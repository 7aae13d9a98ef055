#pragma once

#include "platform/idata/IDataBasicRange.h"

class IDataBasicDouble : public IDataBasicRange<double> {
 public:
  // validate with a correction: the candidate was moved onto the step grid.
  static constexpr int kCorrected = 4;

  explicit IDataBasicDouble(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                            double value = 0.0)
      : IDataBasicRange<double>(description, ioType, value) {}

  using IDataBasicRange<double>::validate;
  // 0 accepts; 4 accepts `*corrected`, the candidate moved onto the step grid;
  // a result whose low two bits are set refuses.
  int validate(double candidate, double* corrected) const override;
};
