#include "utils/CreateAfresh.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool unlinkEntry(int folder, const char* name) { return ::unlinkat(folder, name, 0) == 0; }

UniqueFd createAfresh(int folder, const char* name, mode_t mode, ClearEntry clear) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd fd(::openat(folder, name, kFlags, mode));
  // Whatever comes to be there after the clearing makes the second try fail.
  if (!fd.isValid() && errno == EEXIST && clear(folder, name)) {
    fd.reset(::openat(folder, name, kFlags, mode));
  }
  return fd;
}
