#pragma once
// How deep a tree may grow. A run, a copy and a deletion of the tree recurse
// once a level on the stack of the thread that does them; every tree or
// subtree from outside is held to this depth, so that the deepest of those
// walks stays far inside an 8 MiB stack (the heaviest, a run of a chain of
// FTP outputs, needs about 256 bytes a level and ends such a stack near
// 32,000 levels).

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
