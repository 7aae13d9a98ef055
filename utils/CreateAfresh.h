#pragma once
// A file made afresh at a name where an older one or a planted link may sit:
// made exclusively and never through a link, so what is written lands in a
// new file of that name and nowhere else.

#include <sys/types.h>

#include "utils/UniqueFd.h"

// Takes away what sits at `name` in `folder` before the second try; false,
// with errno set, when that try is not to be made.
using ClearEntry = bool (*)(int folder, const char* name);

// Clears by unlinking: a file, or a link itself and never its target.
bool unlinkEntry(int folder, const char* name);

// `name` in `folder` (a descriptor, or AT_FDCWD with a path) made afresh,
// write-only, close-on-exec, mode & ~umask. When something is there already,
// `clear` is asked once to take it away and the file is made once more.
// Invalid with errno set by the step that failed last.
UniqueFd createAfresh(int folder, const char* name, mode_t mode, ClearEntry clear = unlinkEntry);
