#pragma once
// The start-up steps of the program that concern its configuration, in their
// order: the application version, the command line (help and option errors end
// the process here), the device-state words cleared, the card's temporary folder
// removed and the missing folders created (SD-card warning when none can be), the
// environment built or loaded, and the start-up summary. Runs on the first
// thread before any worker exists.

#include "environment/OmbrelArguments.h"

class FileSystem;
namespace Device {
class Manager;
}

// The version this program reports as ProductVersion.
extern const char* const kApplicationVersion;

// The steps before the device manager exists: version, command line, state
// words; then, over the roots the command line decides, the card folders.
void prepareStartup(int argc, char** argv, OmbrelArguments& arguments);
void prepareFolders(const FileSystem& files);
// The summary block, ending with the registry line.
void printStartupSummary(const OmbrelArguments& arguments);
