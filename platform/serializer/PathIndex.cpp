#include "platform/serializer/PathIndex.h"

#include <algorithm>

#include "platform/idata/IData.h"

namespace Transporter {

namespace {

// Below this many children a walk over them costs less than an index.
constexpr std::size_t kIndexFrom = 16;

}  // namespace

IData* PathIndex::find(const std::string& path) {
  const std::string& name = m_oRoot.oGetDescription();
  if (path.compare(0, name.size(), name) != 0) return nullptr;
  if (path.size() == name.size()) return &m_oRoot;
  if (path[name.size()] != '.') return nullptr;
  return findBelow(m_oRoot, path, name.size() + 1);
}

const PathIndex::Names& PathIndex::namesOf(const IData& node) {
  auto it = m_oNames.find(&node);
  if (it != m_oNames.end()) return it->second;
  Names& names = m_oNames[&node];
  const std::vector<IData*>& children = node.children();
  names.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) names.emplace(children[i]->oGetDescription(), i);
  return names;
}

// Descriptions may hold dots: every child whose name the rest starts with,
// followed by its end or a dot, is tried in the children's order.
IData* PathIndex::findBelow(IData& node, const std::string& path, std::size_t from) {
  if (from >= path.size()) return nullptr;
  const std::vector<IData*>& children = node.children();
  std::vector<std::size_t> candidates;
  if (children.size() < kIndexFrom) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      const std::string& name = children[i]->oGetDescription();
      if (path.compare(from, name.size(), name) != 0) continue;
      const std::size_t end = from + name.size();
      if (end == path.size() || path[end] == '.') candidates.push_back(i);
    }
  } else {
    const Names& names = namesOf(node);
    for (std::size_t end = from; end <= path.size(); ++end) {
      if (end != path.size() && path[end] != '.') continue;
      auto range = names.equal_range(path.substr(from, end - from));
      for (auto it = range.first; it != range.second; ++it) candidates.push_back(it->second);
    }
    std::sort(candidates.begin(), candidates.end());
  }
  for (std::size_t i : candidates) {
    IData* child = children[i];
    const std::size_t end = from + child->oGetDescription().size();
    if (end == path.size()) return child;
    if (IData* found = findBelow(*child, path, end + 1)) return found;
  }
  return nullptr;
}

}  // namespace Transporter
