#pragma once
// The project files on the card, for the web pages' project list. Reads the
// folder itself: no message is sent, so any thread may call it.

#include <string>
#include <vector>

class FileSystem;

// Appends (without clearing) the names in the card's projects folder, and in its
// folders below, that end with the project extension, sorted, each once.
void createProjectList(const FileSystem& files, std::vector<std::string>& names);
