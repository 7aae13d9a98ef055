/*
 * Deletes a tree depth first through two functions that call each other, one for a single name and
 * one for the contents of an open folder. Entries are named relative to an open descriptor, and
 * the first failure ends the walk with earlier deletions already done.
 */
#include "utils/TreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "utils/FolderEntries.h"
#include "utils/UniqueFd.h"

bool removeEntriesIn(int folder) {
  std::vector<std::string> names;
  if (!entryNames(folder, names)) return false;
  for (const std::string& name : names) {
    if (!removeTreeAt(folder, name.c_str())) return false;
  }
  return true;
}

bool removeTreeAt(int folder, const char* name) {
  // Tried as a file first, which needs no type query and removes a link itself.
  if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;  // Linux answers EISDIR, POSIX EPERM
  // Stays open while the contents go, so nesting costs one descriptor per level.
  const UniqueFd inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner.isValid()) {
    // A link or file put there meanwhile: itself, not what it names.
    if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
    return errno == ENOENT;
  }
  if (!removeEntriesIn(inner.get())) return false;
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}
