#pragma once
// The names in an open folder (a descriptor), "." and ".." aside. The names
// come first and any change after: a folder changed while it is read may skip
// or repeat entries. The descriptor stays the caller's; the read starts at the
// folder's start and shares its position, which is left at the end.

#include <string>
#include <vector>

// False with errno set when the folder cannot be read.
bool entryNames(int folder, std::vector<std::string>& names);
