#include "utils/LockedTempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/HeldFiles.h"
#include "utils/TreeRemoval.h"

namespace fs = boost::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& where, int error) {
  throw fs::filesystem_error(what, where, boost::system::error_code(error, boost::system::system_category()));
}

// Anyone else who may write a folder could swap its entries for links.
bool nobodyElseMayChange(const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock of a folder of ours, taken unless a running process holds it;
// invalid when it is no folder of ours or its lock is held.
UniqueFd lockFolder(int parent, const char* name) {
  struct stat entry;
  if (::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(entry.st_mode) ||
      entry.st_uid != ::geteuid()) {
    return UniqueFd();
  }
  UniqueFd folder = lockUnlessHeld(parent, name, O_RDONLY | O_DIRECTORY);
  // The one looked at may have been swapped for another before the open.
  struct stat opened;
  if (!folder.isValid() || ::fstat(folder.get(), &opened) != 0 || opened.st_uid != ::geteuid()) return UniqueFd();
  return folder;
}

}  // namespace

LockedTempFolder::LockedTempFolder(const path& parent, const std::string& prefix) : m_sPrefix(prefix) {
  // The temporary folder's own name is the caller's (links in it are resolved
  // once); from it downwards nothing is followed.
  const path real = fs::canonical(parent);
  m_oParent = UniqueFd(::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!m_oParent.isValid() || ::fstat(m_oParent.get(), &info) != 0) fail("temporary folder", real, errno);
  if (!nobodyElseMayChange(info)) fail("temporary folder open to others", real, EPERM);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = (real / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) fail("private folder", real, errno);
    m_sName = path(name).filename().string();
    // Made and locked in two steps: another start may take it for stale in
    // between and remove it, in which case it is made anew.
    m_oLocked = lockFolder(m_oParent.get(), m_sName.c_str());
    struct stat locked;
    struct stat now;
    if (m_oLocked.isValid() && ::fstat(m_oLocked.get(), &locked) == 0 &&
        ::fstatat(m_oParent.get(), m_sName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameEntry(locked, now) && ::fchmod(m_oLocked.get(), 0700) == 0) {
      m_oFolder = real / m_sName;
      return;
    }
    m_oLocked.reset();
  }
  fail("private folder cannot be locked", real, EAGAIN);
}

LockedTempFolder::~LockedTempFolder() {
  if (m_oLocked.isValid()) ::unlinkat(m_oParent.get(), m_sName.c_str(), AT_REMOVEDIR);
}

std::vector<std::string> LockedTempFolder::moveStaleInside(const std::string& suffix) const {
  std::vector<std::string> stale;
  const int copy = ::fcntl(m_oParent.get(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    return {};
  }
  const std::string start = m_sPrefix + ".";
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, start.size(), start) == 0 && name != m_sName) stale.push_back(name);
  }
  ::closedir(dir);
  std::vector<std::string> moved;
  for (const std::string& name : stale) {
    // Held while it moves: a start that made it just now cannot lock it
    // meanwhile, and makes another.
    const UniqueFd folder = lockFolder(m_oParent.get(), name.c_str());
    if (!folder.isValid()) continue;
    const std::string inside = name + suffix;
    if (::renameat2(m_oParent.get(), name.c_str(), m_oLocked.get(), inside.c_str(), RENAME_NOREPLACE) == 0) {
      moved.push_back(inside);
      continue;
    }
    const int error = errno;
    if (removeEntriesIn(folder.get()) && ::unlinkat(m_oParent.get(), name.c_str(), AT_REMOVEDIR) == 0) {
      debugPrintf("Removed the stale folder (%s) where it was: it cannot be moved: %s",
                  (m_oFolder.parent_path() / name).c_str(), std::strerror(error));
    } else {
      debugPrintf("Error: stale folder (%s) cannot be removed: %s",
                  (m_oFolder.parent_path() / name).c_str(), std::strerror(errno));
    }
  }
  return moved;
}
