#pragma once
// A set of regions: geometries combined by operations (the operation numbers are
// the set's own). The set owns its geometries as children; a geometry appended
// again is not added twice, only its operation is recorded.

#include <utility>
#include <vector>

#include "platform/idata/IDataGeo.h"

class IDataRegionSet : public IData {
 public:
  explicit IDataRegionSet(const std::string& description = "Region Set") : IData(description) {}

  void vAppend(IDataGeo* geometry, long operation) {
    if (geometry == nullptr) return;
    if (geometry->poGetParent() != this) vAppendChild(geometry);
    m_oOperations.emplace_back(geometry, operation);
  }
  const std::vector<std::pair<IDataGeo*, long>>& operations() const { return m_oOperations; }

 private:
  std::vector<std::pair<IDataGeo*, long>> m_oOperations;  // geometries are children
};
