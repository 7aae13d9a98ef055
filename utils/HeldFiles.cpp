#include "utils/HeldFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "utils/CreateAfresh.h"
#include "utils/Debug.h"
#include "utils/FolderEntries.h"

namespace {

// The lock of `fd`, taken without waiting, while `name` still names it: a
// sweep that took the file away meanwhile leaves a name that is not it.
bool bLockedAsNamed(int fd, int folder, const char* name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat opened;
  struct stat named;
  if (::fstat(fd, &opened) != 0 || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) return true;
  errno = ENOENT;
  return false;
}

// A leftover goes unless a running process holds it, which stops the make.
bool bClearUnlessHeld(int folder, const char* name) {
  if (removeUnlessHeld(folder, name) != Leftover::Held) return true;
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

UniqueFd lockUnlessHeld(int folder, const char* name, int flags) {
  UniqueFd fd(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.isValid() || !bLockedAsNamed(fd.get(), folder, name)) return UniqueFd();
  return fd;
}

UniqueFd createHeld(const char* file, mode_t mode) {
  UniqueFd fd = createAfresh(AT_FDCWD, file, mode, bClearUnlessHeld);
  // Made and locked in two steps: a start's sweep may take it in between.
  if (!fd.isValid() || !bLockedAsNamed(fd.get(), AT_FDCWD, file)) return UniqueFd();
  return fd;
}

bool renameUnlessHeld(const char* from, const char* to) {
  if (removeUnlessHeld(AT_FDCWD, to) == Leftover::Held) {
    errno = EWOULDBLOCK;
    return false;
  }
  // Another process's download may land there in between: it is not replaced.
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

bool bHeld(const char* file) {
  const UniqueFd fd(::open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat entry;
  if (!fd.isValid() || ::fstat(fd.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

Leftover removeUnlessHeld(int folder, const char* name) {
  struct stat entry;
  if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return Leftover::Kept;
  if (S_ISLNK(entry.st_mode)) return ::unlinkat(folder, name, 0) == 0 ? Leftover::Removed : Leftover::Kept;
  if (!S_ISREG(entry.st_mode)) return Leftover::Kept;
  const UniqueFd fd = lockUnlessHeld(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd.isValid()) return errno == EWOULDBLOCK ? Leftover::Held : Leftover::Kept;
  // Removed under its lock: whoever opened it meanwhile to make it anew finds it held.
  return ::unlinkat(folder, name, 0) == 0 ? Leftover::Removed : Leftover::Kept;
}

void removeLeftoversIn(const boost::filesystem::path& folder, bool (*matches)(const std::string& name),
                       const char* what) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.isValid()) return;
  std::vector<std::string> names;
  entryNames(fd.get(), names);  // what could be read, when not all
  for (const std::string& name : names) {
    if (!matches(name)) continue;
    switch (removeUnlessHeld(fd.get(), name.c_str())) {
      case Leftover::Removed:
        debugPrintf("Removed the %s (%s) that an earlier run left", what, (folder / name).c_str());
        break;
      case Leftover::Held:
        debugPrintf("Left the %s (%s) alone: a running process holds it", what, (folder / name).c_str());
        break;
      case Leftover::Kept:
        break;
    }
  }
}
