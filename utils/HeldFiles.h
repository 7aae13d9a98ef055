#pragma once
// Files a run writes beside a person's files under names of their own (a
// download, a project archive on its way), locked (flock) by that run for as
// long as it writes or keeps them. A lock goes with the process that held it,
// so a start tells what a killed run left from what another running process on
// the same card still writes, and removes only the former. Nothing here
// follows a link.

#include <sys/types.h>

#include <string>

#include <boost/filesystem/path.hpp>

#include "utils/UniqueFd.h"

// `file` made afresh (mode & ~umask), exclusively, never through a link, and
// locked: what sits at its name unheld (a killed run's leftover, a link) is
// removed first, a link itself. Invalid with errno set when that is held by a
// running process (EWOULDBLOCK) or the file cannot be made and held.
UniqueFd createHeld(const char* file, mode_t mode);

// `from` renamed to `to`, which it never replaces: an unheld file at `to` (a
// killed run's leftover, a link) is removed first, a link itself. False with
// errno set when a running process holds `to` (EWOULDBLOCK), or something else
// is or comes to be there (EEXIST); `from` is left as it was then.
bool renameUnlessHeld(const char* from, const char* to);

// Whether a running process holds `file`, tested without waiting. Only a
// regular file can be held: a link, a folder or nothing is not.
bool bHeld(const char* file);

// `name` in `folder` (a descriptor, or AT_FDCWD with a path) opened with
// `flags` (O_NOFOLLOW added: never through a link) and locked without waiting,
// while the name still names it: what is taken before a leftover file or a
// gone process's folder is removed. Invalid with errno set: EWOULDBLOCK when
// a running process holds it.
UniqueFd lockUnlessHeld(int folder, const char* name, int flags);

// What a sweep did with one entry.
enum class Leftover { Removed, Held, Kept };

// `name` in `folder` (a descriptor, or AT_FDCWD with a path) removed unless a
// running process holds it: a link itself, a regular file only when its lock
// can be taken, tested without waiting. Anything else is kept.
Leftover removeUnlessHeld(int folder, const char* name);

// At start: every entry of `folder` that `matches` takes, removed unless held,
// each logged as "Removed the <what> (<path>) that an earlier run left". A
// link in the folder's place is not entered.
void removeLeftoversIn(const boost::filesystem::path& folder, bool (*matches)(const std::string& name),
                       const char* what);
