#pragma once
// The working folders of open projects: one below a folder of this process's
// own, "ombrel-projects.XXXXXX" in the system temporary folder (TMPDIR), made
// private (0700) and locked while the process runs. The start removes the
// folders of processes that are gone, so the extracted copy of a killed run
// does not outlive the next start; another running process's folder, and
// anything that is a link or not ours, is left alone.

#include <boost/filesystem/path.hpp>

namespace ProjectWorkFolders {

// This process's folder in the current TMPDIR, made on first use. Throws
// filesystem_error when TMPDIR is missing or others may change it.
boost::filesystem::path parent();
// A fresh name below parent(), not yet created.
boost::filesystem::path fresh();
// parent(), open for as long as the process runs: its folders are opened from
// here, never through a link.
int parentFolder();
// Removes the stale folders of gone processes; for the start.
void removeStale();

}  // namespace ProjectWorkFolders
