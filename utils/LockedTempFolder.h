#pragma once
// A folder of this process's own below a shared temporary folder: made with
// mkdtemp (mode 0700) as prefix + ".XXXXXX", and locked (flock on the folder)
// for as long as the object lives, so that another process can tell it from
// the folder of one that is gone. The temporary folder is used only when it is
// a real folder that nobody else may change: owned by us or by root, and
// writable by others only with the sticky bit. Nothing below it is followed
// through a link, and only folders of ours whose lock can be taken are ever
// moved or removed.

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "utils/UniqueFd.h"

class LockedTempFolder {
 public:
  using path = boost::filesystem::path;

  // Throws filesystem_error when parent is missing, unsafe (see above), or no
  // folder can be made in it.
  LockedTempFolder(const path& parent, const std::string& prefix);
  // Removes the folder when it is empty; what is left goes as stale later.
  ~LockedTempFolder();
  LockedTempFolder(const LockedTempFolder&) = delete;
  LockedTempFolder& operator=(const LockedTempFolder&) = delete;

  const path& folder() const { return m_oFolder; }
  // The folder, open for as long as this lives.
  int fd() const { return m_oLocked.get(); }

  // Moves the folders prefix + "." + anything beside this one whose owner is
  // gone into this one, each renamed to its name + suffix, and returns those
  // names: a rename each, however much they hold. One that cannot be moved is
  // removed where it is, with everything in it.
  std::vector<std::string> moveStaleInside(const std::string& suffix) const;

 private:
  std::string m_sPrefix;
  UniqueFd m_oParent;  // the checked temporary folder
  UniqueFd m_oLocked;  // our folder, locked
  std::string m_sName;
  path m_oFolder;
};
