#pragma once
// A temporary folder owned for as long as the object lives: created empty,
// removed with everything below it on destruction. Files in it are named by
// paths relative to the folder and written without flushing (the folder does
// not outlive the process); a path that could lead out of the folder
// (absolute, or with a ".." element) or names the folder itself is refused,
// and nothing is read, written or removed through a link, the folder itself
// included: a link put in its place fails every use.

#include <cstdint>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "utils/PathList.h"
#include "utils/UniqueFd.h"

class TempFiles {
 public:
  using path = boost::filesystem::path;

  // A fresh folder with a random name in the system temporary folder.
  // Throws filesystem_error when the system temporary folder is missing.
  TempFiles();
  // Takes folder over; whatever was in it is deleted.
  explicit TempFiles(path folder);
  // As above; within, the open folder that holds folder, is where folder is
  // opened from later (kept open by the caller for as long as this lives).
  TempFiles(int within, path folder);
  ~TempFiles();

  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // Empties and creates the folder.
  void init();

  bool setFile(path relative, const std::vector<uint8_t>& bytes);
  bool getFile(path relative, std::vector<uint8_t>& bytes);
  bool removeFile(path relative);
  bool removeDirectory(path relative);

  const path& tempFolderPath() const { return m_folder; }
  // The open folder that holds it, as given; -1 when opened by its path.
  int within() const { return m_iWithin; }
  // The folder, opened without following a link at it; invalid (errno set)
  // when it is gone or a link.
  UniqueFd openFolder() const;
  // Every file below the folder, relative to it.
  PathList listFiles() const;
  // Gives the folder up, once it is moved away for removal elsewhere: the
  // destructor then leaves whatever its name holds.
  void release() { m_bOwned = false; }

 private:
  // folder / relative when relative names something strictly inside the
  // folder; otherwise logs and gives an empty path.
  path inside(const path& relative) const;

  path m_folder;
  int m_iWithin = -1;  // not owned; -1: folder is opened by its path
  bool m_bOwned = true;
};
