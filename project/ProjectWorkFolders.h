#pragma once
// The working folders of open projects: one below a folder of this process's
// own, "ombrel-projects.XXXXXX" in the system temporary folder (TMPDIR), made
// private (0700) and locked while the process runs. The start sets the
// folders of processes that are gone aside into its own, and hands them to
// the remover once the command ports listen, so the extracted copies a killed
// run left neither outlive the next start nor hold it up; another running
// process's folder, and anything that is a link or not ours, is left alone.

#include <string>

#include <boost/filesystem/path.hpp>

#include "utils/Env.h"
#include "utils/FolderRemover.h"

namespace ProjectWorkFolders {

// This process's folder in the current TMPDIR, made on first use. Throws
// filesystem_error when TMPDIR is missing or others may change it.
boost::filesystem::path parent();
// A fresh name below parent(), not yet created.
boost::filesystem::path fresh();
// parent(), open for as long as the process runs: its folders are opened from
// here, never through a link.
int parentFolder();
// For the start: moves the stale folders of gone processes into parent(),
// renamed aside (FolderRemover::kAside), which takes a rename each whatever
// they hold. A folder that cannot be moved is removed where it is.
void setAsideStale();
// For the start, once the command ports listen: hands what setAsideStale()
// moved to the living BackgroundRemoval, or to the next one made.
void removeSetAside();

// While one lives, a folder handed to removeLater() is renamed aside inside
// this process's folder and removed by its thread (up to the remover's bound
// of waiting folders; past it, on the caller's time), so a command after a
// replaced project does not wait for its files; a kill leaves the aside
// folder to the next start. Its end removes what is still queued. The last
// made is used; the command thread's handler holds it, so it ends with that
// thread.
class BackgroundRemoval {
 public:
  // `env` times the removals for the log and outlives this.
  explicit BackgroundRemoval(Env& env);
  ~BackgroundRemoval();
  BackgroundRemoval(const BackgroundRemoval&) = delete;
  BackgroundRemoval& operator=(const BackgroundRemoval&) = delete;

 private:
  FolderRemover m_oRemover;
};

// Hands the folder name in within (an open folder of parentFolder()'s kind)
// to the living BackgroundRemoval; false when there is none or it cannot be
// renamed aside, and the caller removes it.
bool removeLater(int within, const std::string& name);

}  // namespace ProjectWorkFolders
