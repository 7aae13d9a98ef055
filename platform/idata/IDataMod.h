#pragma once
// Base of the evaluation modules. Each module keeps the duration of its last run,
// in microseconds, in its child "Processing Time".

#include <cstdint>
#include <string>

#include "platform/idata/IData.h"

class IDataGeoBox;

class IDataMod : public IData {
 public:
  static constexpr const char* kProcessTimeName = "Processing Time";

  explicit IDataMod(const std::string& description);

  // The child that holds the last run's duration, or null once it was removed.
  IData* poGetProcessTimeNode() const;

  void vRun(int mode) override;

  // Answers of the box checks: the module took the change, refused it, or leaves
  // it to the box's components.
  static constexpr int kBoxTaken = 0;
  static constexpr int kBoxRefused = 1;
  static constexpr int kBoxToComponents = 2;
  // A box of the module is to become `proposed`.
  virtual int eCheckBoxProposal(IDataGeoBox* box, const IDataGeoBox& proposed);
  // A component of the box was just written.
  virtual int eCheckBoxChanged(IDataGeoBox* box);

 private:
  void vKeepRunTime(std::int64_t microseconds);
};
