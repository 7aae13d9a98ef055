#pragma once
// Opens a path relative to an open folder one element at a time, each with
// O_NOFOLLOW: a link anywhere on the way, the last element included, makes
// the open fail (ELOOP or ENOTDIR). "." and empty elements are skipped; ".."
// or an absolute path fails with EINVAL, as does a path of no element.

#include <boost/filesystem/path.hpp>

#include "utils/UniqueFd.h"

// flags for the last element; O_NOFOLLOW and O_CLOEXEC are added.
UniqueFd openBeneath(int folder, const boost::filesystem::path& relative, int flags);

// The folder that holds relative's last element, opened as above, and that
// element's name in name. A relative of one element gives a copy of folder.
UniqueFd openParentBeneath(int folder, const boost::filesystem::path& relative, std::string& name);
