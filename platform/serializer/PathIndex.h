#pragma once
// Finds nodes by their full dotted path as IData::poGetIDataByPath does, with
// the children of each parent it passes indexed by name once: a load that
// sets many links below a parent of many children stays linear.

#include <string>
#include <unordered_map>
#include <vector>

class IData;

namespace Transporter {

class PathIndex {
 public:
  explicit PathIndex(IData& root) : m_oRoot(root) {}
  IData* find(const std::string& path);

 private:
  // Positions of a parent's children by name.
  using Names = std::unordered_multimap<std::string, std::size_t>;
  IData* findBelow(IData& top, const std::string& path, std::size_t from);
  const Names& namesOf(const IData& node);

  IData& m_oRoot;
  std::unordered_map<const IData*, Names> m_oNames;
};

}  // namespace Transporter
