/*
 * Measures a tree upwards along parent links and downwards with a work list on the heap, so that
 * measuring a tree too deep to recurse into cannot itself exhaust the stack.
 */
#include "platform/idata/TreeDepth.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/idata/IData.h"

namespace TreeDepth {

std::size_t uLevelsTo(const IData& node) {
  std::size_t levels = 0;
  for (const IData* n = &node; n != nullptr; n = n->poGetParent()) ++levels;
  return levels;
}

std::size_t uLevelsBelow(const IData& node) {
  std::size_t deepest = 0;
  std::vector<std::pair<const IData*, std::size_t>> pending{{&node, 1}};
  while (!pending.empty()) {
    const auto [n, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    for (const IData* child : n->children()) pending.emplace_back(child, level + 1);
  }
  return deepest;
}

bool bFitsBelow(const IData* parent, std::size_t levels) {
  const std::size_t above = parent != nullptr ? uLevelsTo(*parent) : 0;
  // Below a parent at level 998, a subtree of 2 levels just fits and one of 3 does not.
  return above + levels <= kMaxLevels;
}

}  // namespace TreeDepth
