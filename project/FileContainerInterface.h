#pragma once
// The files of an open project, named by paths relative to the project's root.
// A path that is empty, absolute, or holds a "." or ".." element names no
// member: every operation refuses it without touching a file (member names
// come from clients).

#include <cstdint>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "utils/PathList.h"

namespace Archive {
class Archiver;
}

class FileContainerInterface {
 public:
  using path = boost::filesystem::path;
  virtual ~FileContainerInterface() = default;

  virtual bool getFile(const path& relative, std::vector<uint8_t>& bytes) = 0;
  virtual bool setFile(const path& relative, const std::vector<uint8_t>& bytes) = 0;
  virtual bool removeFile(const path& relative) = 0;
  virtual bool removeDirectory(const path& relative) = 0;
  // Valid until the next change made through the container.
  virtual const PathList& listFiles() = 0;
  // Writes every member as one archive at target (absolute).
  virtual bool saveArchiveTo(const path& target) = 0;
  virtual bool projectFileExists() = 0;
  // Every member of the reader's archive stored under its own name, in one
  // walk; names that name no member are left out. False, with the reader's
  // error where it had one, when a member cannot be read or stored whole.
  virtual bool setFilesFrom(Archive::Archiver& reader);
};

// True when relative names a member (see above).
bool isMemberPath(const boost::filesystem::path& relative);

// True when the name begins with "IDataDevCamera".
bool isTeachPlusImage(const std::string& name);
