// Folder creation and removal, tree copies and listings.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/OpenBeneath.h"
#include "utils/PathList.h"
#include "utils/TreeRemoval.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

bool FileSystem::createDirIfMissing(const path& p) {
  boost::system::error_code ec;
  fs::create_directories(p, ec);
  // Success means that a folder stands at p, whether it was just made or was there before. The
  // second !ec reads what is_directory has just written, so a failed status lookup keeps its own
  // reason instead of being replaced by not_a_directory.
  if (!ec && !fs::is_directory(p, ec) && !ec) {
    ec = boost::system::errc::make_error_code(boost::system::errc::not_a_directory);
  }
  if (ec) {
    debugPrintf("Error while creating missing directories: %s", ec.message().c_str());
    return false;
  }
  return true;
}

bool FileSystem::createMissingDirs() const {
  if (!isSdCardMounted()) {
    debugPrintf("sd card not mounted, some functionalities won't work properly");
    return false;
  }
  const path card = getMountDir();
  const std::vector<path> folders = {projectsPath(), card / "input", card / "output",
                                     configPath(),   teachPlusPath(), tmpPath(),
                                     fontsPath(),    firmwarePath()};
  bool any = false;
  // The call stands left of || so that each folder is tried; with the operands swapped, the first
  // success would skip the rest. The result is true once at least one folder is there.
  for (const path& folder : folders) any = createDirIfMissing(folder) || any;
  return any;
}

bool FileSystem::removeDirectory(const path& p) {
  debugPrintf("Removing directory :: %s", p.c_str());
  // The last element becomes the entry to delete and the rest the folder it is deleted from, so
  // dots must be resolved first: "data/./x" gives x in data, while "data/.." becomes ".", which
  // the loop strips to nothing.
  path target = p.lexically_normal();
  while (!target.empty() && target.filename() == ".") target = target.parent_path();
  const path name = target.filename();
  bool removed = false;
  // An empty path, ".." and "/" name no entry inside a folder above them, so they are refused
  // before anything is opened.
  if (target.empty() || name == ".." || name == "/") {
    errno = EINVAL;
  } else {
    // Only the folders above are looked up by path; below, nothing is followed.
    const path above = target.has_parent_path() ? target.parent_path() : path(".");
    const UniqueFd folder(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A missing folder above means there is nothing left to remove, which counts as success.
    removed = folder.isValid() ? removeTreeAt(folder.get(), name.c_str()) : errno == ENOENT;
  }
  if (!removed) {
    debugPrintf("FS error removing directory: (%s)", std::strerror(errno));
    return false;
  }
  return true;
}

// Unlike removeDirectory(), the parent is reached from the caller's descriptor through
// openParentBeneath(), which also fills in name. shown serves only the log.
bool FileSystem::removeDirectoryIn(int folder, const path& relative, const path& shown) {
  debugPrintf("Removing directory :: %s", shown.c_str());
  std::string name;
  const UniqueFd above = openParentBeneath(folder, relative, name);
  if (!(above.isValid() ? removeTreeAt(above.get(), name.c_str()) : errno == ENOENT)) {
    debugPrintf("FS error removing directory: (%s)", std::strerror(errno));
    return false;
  }
  return true;
}

// Merges source into destination: files already there are kept. False means that source is no
// folder or that a destination folder could not be made, and a false from a subfolder ends the
// whole copy. A file that fails to copy is only logged, so true does not prove that each file
// arrived.
bool FileSystem::copyDir(const path& source, const path& destination) {
  try {
    if (!fs::exists(source) || !fs::is_directory(source)) {
      debugPrintf("Source directory %s does not exist or is not a directory.", source.c_str());
      return false;
    }
    if (fs::exists(destination)) {
      debugPrintf("Warning: Destination directory (%s) already exists.", destination.c_str());
    } else if (!fs::create_directory(destination)) {
      debugPrintf("Unable to create destination directory (%s)", destination.c_str());
      return false;
    }
  } catch (const fs::filesystem_error& e) {
    debugPrintf("FS error: (%s)", e.what());
    return false;
  }

  boost::system::error_code ec;
  // The iterator's own steps lie outside the try below, so they report through ec, which ends the
  // loop, instead of throwing.
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    try {
      const path& current = it->path();
      const path target = destination / current.filename();
      if (fs::is_directory(current)) {
        if (!copyDir(current, target)) return false;
      } else if (fs::exists(target)) {
        debugPrintf("Warning: File (%s) already exists, skipping", target.c_str());
      } else {
        fs::copy_file(current, target, fs::copy_options::none);  // fails if present
      }
    } catch (const fs::filesystem_error& e) {
      debugPrintf("FS error: (%s)", e.what());
    }
  }
  if (ec) debugPrintf("FS error: (%s)", ec.message().c_str());
  return true;
}

// Gives bare names of files and subfolders alike, one level deep, and an empty list for an
// unreadable folder. The overload taking a path walks the whole tree and gives paths, so the
// argument's type decides which behaviour a caller gets.
std::vector<std::string> FileSystem::listFiles(const std::string& folder) {
  std::vector<std::string> names;
  boost::system::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<std::string> FileSystem::listFilesByExtension(const std::string& folder,
                                                          const std::string& extension) {
  std::vector<std::string> names;
  for (std::string& name : listFiles(folder)) {
    // A plain, case-sensitive suffix test: "xml" matches "a.xml" but also "axml", so the dot
    // belongs in extension.
    if (boost::ends_with(name, extension)) names.push_back(std::move(name));
  }
  return names;
}

// A path that is not a folder, even a missing one, comes back as the only entry.
PathList FileSystem::listFiles(const path& folder) {
  PathList result;
  if (!fs::is_directory(folder)) {
    result.add(folder);
    return result;
  }
  // Unreadable subfolders are left out; the walk goes on above them.
  const auto options =
      fs::directory_options::skip_permission_denied | fs::directory_options::pop_on_error;
  boost::system::error_code ec;
  fs::recursive_directory_iterator it(folder, options, ec), end;
  while (!ec && it != end) {
    boost::system::error_code statusError;
    // The status follows links, so a link to a folder is left out, and the options do not let the
    // walk enter it. A dangling link is no folder and is listed.
    if (!fs::is_directory(it->status(statusError))) result.add(it->path());
    it.increment(ec);
  }
  return result;
}

// Searches the whole tree but keeps only the file names, so the subfolder a match came from is
// lost.
PathList FileSystem::listFilesByExtension(const path& folder, const std::string& extension) {
  PathList result;
  for (const path& p : listFiles(folder)) {
    if (boost::ends_with(p.filename().string(), extension)) result.add(p.filename());
  }
  return result;
}
