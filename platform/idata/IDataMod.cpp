#include "platform/idata/IDataMod.h"

#include <chrono>
#include <cstdint>

#include "platform/idata/IDataBasicInt.h"

IDataMod::IDataMod(const std::string& description) : IData(description) {
  vAppendChild(new IDataBasicInt(kProcessTimeName, E_IO_TYPE_RESULT));
}

IData* IDataMod::poGetProcessTimeNode() const { return poGetChildNamed(kProcessTimeName); }

int IDataMod::eCheckBoxProposal(IDataGeoBox*, const IDataGeoBox&) { return kBoxToComponents; }

int IDataMod::eCheckBoxChanged(IDataGeoBox*) { return kBoxToComponents; }

namespace {

std::int64_t microsecondsNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The children run on a frame that holds only the start: a deep chain of
// modules holds that a level.
void IDataMod::vRun(int mode) {
  const std::int64_t start = microsecondsNow();
  IData::vRun(mode);
  vKeepRunTime(microsecondsNow() - start);
}

void IDataMod::vKeepRunTime(std::int64_t microseconds) {
  if (auto* node = dynamic_cast<IDataBasicInt*>(poGetProcessTimeNode())) {
    node->setValue(static_cast<int32_t>(microseconds));
  }
}
