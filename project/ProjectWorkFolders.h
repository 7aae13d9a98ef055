#pragma once
// The working folders of open projects: one below one parent in the system
// temporary folder (TMPDIR), which the start empties, so the extracted copy of
// a killed run does not outlive the next start.

#include <boost/filesystem/path.hpp>

namespace ProjectWorkFolders {

// TMPDIR/ombrel-projects. Throws filesystem_error when TMPDIR is missing.
boost::filesystem::path parent();
// A fresh name below parent(), not yet created.
boost::filesystem::path fresh();
// Removes everything below parent(); for the start, before any project opens.
void clear();

}  // namespace ProjectWorkFolders
