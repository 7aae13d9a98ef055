#pragma once
// Reads "tree.xml" into a new tree. The current format is read as a stream
// (expat): only the nodes still open are held, so a load needs little beyond
// the text and the tree, and a deep tree reads as well as a wide one. Files of
// the first format are read whole, as they always were.

#include <string>
#include <vector>

class IData;

namespace Transporter {

// The tree, owned by the caller, or null; errors may come with a tree.
IData* poReadTree(const char* text, std::size_t size, std::vector<std::string>& errors);

}  // namespace Transporter
