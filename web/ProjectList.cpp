/*
 * Appends the names of a folder listing to the caller's list; the listing is complete before the
 * first append, so an exception from it is logged and leaves the list unchanged.
 */
#include "web/ProjectList.h"

#include <exception>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/PathList.h"

void createProjectList(const FileSystem& files, std::vector<std::string>& names) {
  try {
    for (const FileSystem::path& name :
         FileSystem::listFilesByExtension(files.projectsPath(), FileSystem::projectSuffix())) {
      names.push_back(name.string());
    }
  } catch (const std::exception& e) {
    debugPrintf("Error: project list not read: %s", e.what());
  }
}
