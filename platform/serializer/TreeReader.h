#pragma once
// Reads "tree.xml" into a new tree. Both formats are read as a stream
// (expat): only the nodes still open are kept, so a load needs little beyond
// the text and the tree, a deep tree reads as well as a wide one, and either
// is bound to the same depth. Files of the first format keep the texts their
// first reader gave them (FirstFormat.h); FormatRules.h lists each way the
// two formats are read apart.

#include <string>
#include <vector>

#include "platform/serializer/Transporter.h"

class IData;

namespace Transporter {

// The tree, owned by the caller, or null; errors may come with a tree.
// A stop that the check reports ends the read without a tree.
IData* poReadTree(const char* text, std::size_t size, std::vector<std::string>& errors,
                  const StopCheck& stop);

}  // namespace Transporter
