#pragma once
// Base of the evaluation modules. Each module keeps the duration of its last run,
// in microseconds, in its child "Processing Time".

#include <string>

#include "platform/idata/IData.h"

class IDataMod : public IData {
 public:
  static constexpr const char* kProcessTimeName = "Processing Time";

  explicit IDataMod(const std::string& description);

  // The child that holds the last run's duration, or null once it was removed.
  IData* poGetProcessTimeNode() const;

  void vRun(int mode) override;
};
