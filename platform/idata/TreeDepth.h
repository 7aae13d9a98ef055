#pragma once
// How deep a tree may grow. Real projects nest a few dozen levels; every tree
// or subtree from outside is held to this depth, the children a class makes of
// its own counted. A run of the tree, its post-run and its change notices
// recurse once a level (each class's run wraps its children's), at under 256
// bytes a level even in the sanitizer build: the deepest tree fits a 512 KiB
// thread stack twice over. Deletion, copy, save, load and path search keep
// their own stacks.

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
