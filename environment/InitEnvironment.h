#pragma once
// Brings the process's environment into its running state at start-up: the
// platform's defaults, the device folder's flash.xml, the command-line overrides,
// the product version and the discovered network values; then saves it. Runs once,
// before any worker thread exists.

#include <string>

#include "environment/Environment.h"
#include "environment/OmbrelArguments.h"

class FileSystem;
namespace Device {
class Manager;
}

// 0 when flash.xml was loaded or a fresh one was written; -1 when a fresh one
// could not be written or no device folder was given. `files` is over the
// device folder that arguments name.
int s32InitEnvironment(const OmbrelArguments& arguments, const FileSystem& files,
                       Device::Manager* manager);

// After a failed load: the defaults in memory and in `path`. 0 when written.
int s32FallbackCreateEnv(const std::string& path) REQUIRES(g_oEnvEntry.mutex);

// True on the PC-hosted platform.
bool bIsLocalHost();
