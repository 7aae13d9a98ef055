#pragma once
// Which default tree a new project gets: the device kinds of
// HelpersIData::poCreateDefaultTree, where kind 200 asks for a choice by the
// device's "Description".

#include <optional>
#include <string>
#include <vector>

class IData;

int getDefaultDevice();
// No kind: the default; 200: by the description (under the environment lock);
// any other kind as it is.
int selectTreeBasedOnDevice(std::optional<int> kind);
void debugPrintDeviceIdentifiers(const std::vector<std::string>& identifiers);
// A new default tree, the caller's.
IData* poNewProject(std::optional<int> kind, const std::vector<std::string>& identifiers);
