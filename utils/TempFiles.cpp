/*
 * Keeps a private folder on disk and does file work in it by relative name. Reading, writing and
 * removing first pass the name through inside(), where an empty result means refused, then open
 * the folder afresh without following a link and hand the descriptor with the relative name to
 * FileSystem. Set-up, listing and final removal go by the folder's path instead.
 */
#include "utils/TempFiles.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

namespace {

// A failed query counts as not there, which is enough for the log lines that use it.
bool existsNoThrow(const fs::path& p) {
  boost::system::error_code ec;
  return fs::exists(p, ec) && !ec;
}

}  // namespace

// unique_path only makes up a name, each % becoming a random hex digit; the folder itself appears
// in init().
TempFiles::TempFiles()
    : m_folder(fs::temp_directory_path() / fs::unique_path("%%%%-%%%%-%%%%-%%%%")) {
  init();
}

TempFiles::TempFiles(path folder) : m_folder(std::move(folder)) { init(); }

TempFiles::TempFiles(int within, path folder) : m_folder(std::move(folder)), m_iWithin(within) {
  init();
}

UniqueFd TempFiles::openFolder() const {
  // O_NOFOLLOW fails the open when the last element is a link, O_DIRECTORY when it is no folder,
  // and O_CLOEXEC closes the descriptor in any program executed later.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (m_iWithin < 0) return UniqueFd(::open(m_folder.c_str(), kFlags));
  // Only the last element is looked up, so the descriptor must be that of the direct parent:
  // /x/y/t is opened as t.
  return UniqueFd(::openat(m_iWithin, m_folder.filename().c_str(), kFlags));
}

TempFiles::~TempFiles() {
  if (!m_bOwned) return;
  FileSystem::removeDirectory(m_folder);
  debugPrintf("~~temp folder deleted~~ %s ~~exists: %d", m_folder.c_str(),
              existsNoThrow(m_folder) ? 1 : 0);
}

void TempFiles::init() {
  // A fresh name holds nothing: the log names only a removal that happens.
  boost::system::error_code ec;
  // symlink_status looks at the link itself, so even a link that points nowhere counts as
  // something to remove.
  if (fs::exists(fs::symlink_status(m_folder, ec))) FileSystem::removeDirectory(m_folder);
  FileSystem::createDirIfMissing(m_folder);
  debugPrintf("~~temp folder created~~ %s ~~exists: %d", m_folder.c_str(),
              existsNoThrow(m_folder) ? 1 : 0);
}

fs::path TempFiles::inside(const path& relative) const {
  // Names come from protocol requests: they must not reach files elsewhere.
  bool ok = !relative.has_root_name() && !relative.has_root_directory();
  // Stays false for an empty path or ".", which would mean the folder itself.
  bool names = false;
  for (const path& element : relative) {
    // Refused wherever it stands: a/../b would stay inside, but nothing is normalised to find that
    // out.
    if (element == "..") ok = false;
    if (element != "." && !element.empty()) names = true;
  }
  if (!ok || !names) {
    debugPrintf("~~Refused path outside the temp folder:( %s )", relative.c_str());
    return path();
  }
  return m_folder / relative;
}

bool TempFiles::setFile(path relative, const std::vector<uint8_t>& bytes) {
  const path target = inside(relative);
  if (target.empty()) return false;
  const UniqueFd folder = openFolder();
  if (!folder.isValid()) {
    debugPrintf("Error: Could not write file:( %s ) (open folder: %s)", target.c_str(), std::strerror(errno));
    return false;
  }
  return FileSystem::writeWorkingFileIn(folder.get(), relative, bytes.data(), bytes.size(), target);
}

bool TempFiles::getFile(path relative, std::vector<uint8_t>& bytes) {
  // Emptied first, so that a refused name does not leave the caller with earlier content.
  bytes.clear();
  if (inside(relative).empty()) return false;
  // Nothing of the folder is read through a link (one put there from outside).
  const UniqueFd folder = openFolder();
  if (folder.isValid() &&
      FileSystem::readFileInUpTo(folder.get(), relative, bytes, SIZE_MAX) == FileSystem::ReadResult::Read) {
    return true;
  }
  debugPrintf("~~Error while reading file:( %s )", (m_folder / relative).c_str());
  return false;
}

bool TempFiles::removeFile(path relative) {
  const path target = inside(relative);
  if (target.empty()) return false;
  const UniqueFd folder = openFolder();
  return folder.isValid() && FileSystem::removeFileIn(folder.get(), relative, target);
}

bool TempFiles::removeDirectory(path relative) {
  const path target = inside(relative);
  if (target.empty()) return false;
  const UniqueFd folder = openFolder();
  if (!folder.isValid()) return errno == ENOENT;  // nothing there to remove; a link is left alone
  return FileSystem::removeDirectoryIn(folder.get(), relative, target);
}

PathList TempFiles::listFiles() const {
  PathList result;
  boost::system::error_code ec;
  // A missing folder would list itself, which is no file of it.
  if (!fs::is_directory(m_folder, ec)) return result;
  for (const path& p : FileSystem::listFiles(m_folder)) {
    // Stored in the relative form that setFile, getFile and removeFile take.
    result.add(FileSystem::relativeTo(p, m_folder));
  }
  return result;
}
