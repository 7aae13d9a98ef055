#pragma once
// An archive file kept open for writing: each stored file is appended at once,
// nothing can be read back. A file that does not fit (a full card) is not
// stored and the archive stays readable up to the files before it; a later,
// smaller one may still fit. The archive is complete once it is saved, or when
// the container goes.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/archive/Archiver.h"
#include "project/FileContainerInterface.h"

class WriteOnlyFilesystemArchiveProject : public FileContainerInterface {
 public:
  explicit WriteOnlyFilesystemArchiveProject(const path& archive);

  bool getFile(const path&, std::vector<uint8_t>&) override { return false; }
  bool setFile(const path& relative, const std::vector<uint8_t>& bytes) override;
  // Takes a stored file back, and with it every file stored after it: the
  // archive is cut back to where it began. False for a name never stored.
  bool removeFile(const path& relative) override;
  bool removeDirectory(const path&) override { return false; }
  const PathList& listFiles() override { return m_oNone; }
  // Completes the container's own archive; false when its end does not fit
  // (the archive then ends at its last file and takes files again), and for
  // any other target.
  bool saveArchiveTo(const path& target) override;
  bool projectFileExists() override { return true; }

 private:
  struct Stored {
    path name;
    off_t start;
  };
  path m_oArchive;
  Archive::Archiver m_oWriter;
  std::vector<Stored> m_oStored;  // in archive order
  const PathList m_oNone;  // nothing can be read back
};
