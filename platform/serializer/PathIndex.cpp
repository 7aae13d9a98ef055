#include "platform/serializer/PathIndex.h"

#include <algorithm>
#include <utility>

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
// followed by its end or a dot, is tried in the children's order, depth first
// and without recursion (a deep tree needs no stack for its depth). Each entry
// waiting holds a node and where its name ends in the path.
IData* PathIndex::findBelow(IData& top, const std::string& path, std::size_t from) {
  std::vector<std::pair<IData*, std::size_t>> pending{{&top, from - 1}};
  std::vector<std::size_t> candidates;
  while (!pending.empty()) {
    const auto [node, nameEnd] = pending.back();
    pending.pop_back();
    if (nameEnd == path.size()) return node;
    const std::size_t at = nameEnd + 1;
    if (at >= path.size()) continue;
    const std::vector<IData*>& children = node->children();
    candidates.clear();
    if (children.size() < kIndexFrom) {
      for (std::size_t i = 0; i < children.size(); ++i) {
        const std::string& name = children[i]->oGetDescription();
        if (path.compare(at, name.size(), name) != 0) continue;
        const std::size_t end = at + name.size();
        if (end == path.size() || path[end] == '.') candidates.push_back(i);
      }
    } else {
      const Names& names = namesOf(*node);
      for (std::size_t end = at; end <= path.size(); ++end) {
        if (end != path.size() && path[end] != '.') continue;
        auto range = names.equal_range(path.substr(at, end - at));
        for (auto it = range.first; it != range.second; ++it) candidates.push_back(it->second);
      }
      std::sort(candidates.begin(), candidates.end());
    }
    for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
      IData* child = children[*i];
      pending.emplace_back(child, at + child->oGetDescription().size());
    }
  }
  return nullptr;
}

}  // namespace Transporter
