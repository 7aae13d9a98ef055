#include "platform/idata/IDataMod.h"

#include <chrono>

#include "platform/idata/IDataBasicInt.h"

IDataMod::IDataMod(const std::string& description) : IData(description) {
  vAppendChild(new IDataBasicInt(kProcessTimeName, E_IO_TYPE_RESULT));
}

IData* IDataMod::poGetProcessTimeNode() const { return poGetChildNamed(kProcessTimeName); }

int IDataMod::eCheckBoxProposal(IDataGeoBox*, const IDataGeoBox&) { return kBoxToComponents; }

int IDataMod::eCheckBoxChanged(IDataGeoBox*) { return kBoxToComponents; }

void IDataMod::vRun(int mode) {
  const auto start = std::chrono::steady_clock::now();
  IData::vRun(mode);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (auto* node = dynamic_cast<IDataBasicInt*>(poGetProcessTimeNode())) {
    node->setValue(static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  }
}
