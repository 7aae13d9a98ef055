#pragma once
// An archive file held open for writing: each stored file is appended at once,
// nothing can be read back or removed. A writer error (full or missing card)
// makes the store, and every later one, report failure. The archive is
// complete when the container goes.

#include <string>

#include "platform/archive/Archiver.h"
#include "project/FileContainerInterface.h"

class WriteOnlyFilesystemArchiveProject : public FileContainerInterface {
 public:
  explicit WriteOnlyFilesystemArchiveProject(const path& archive);

  bool getFile(const path&, std::vector<uint8_t>&) override { return false; }
  bool setFile(const path& relative, const std::vector<uint8_t>& bytes) override;
  bool removeFile(const path&) override { return false; }
  bool removeDirectory(const path&) override { return false; }
  const PathList& listFiles() override { return m_oNone; }
  // Writes nothing: true for the container's own archive while no writer error
  // occurred, false for any other target.
  bool saveArchiveTo(const path& target) override;
  bool projectFileExists() override { return true; }

 private:
  path m_oArchive;
  Archive::Archiver m_oWriter;
  const PathList m_oNone;  // nothing can be read back
};
