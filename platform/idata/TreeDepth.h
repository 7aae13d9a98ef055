#pragma once
// How deep a tree may grow. Real projects nest a few dozen levels; every tree
// or subtree from outside is held to this depth, so that the walks that still
// recurse once a level (a run, a copy) stay inside a 512 KiB thread stack even
// in the sanitizer build, and the per-node path texts of the deepest tree stay
// small beside the tree.

#include <cstddef>

class IData;

namespace TreeDepth {

// Nodes on the longest line from a tree's top down, the top counted.
constexpr std::size_t kMaxLevels = 1000;

// The nodes from the root down to node, both counted.
std::size_t uLevelsTo(const IData& node);
// The levels of node's subtree, node counted; without recursion.
std::size_t uLevelsBelow(const IData& node);
// Whether a subtree of `levels` fits as a child of `parent` (null: as a top).
bool bFitsBelow(const IData* parent, std::size_t levels);

}  // namespace TreeDepth
