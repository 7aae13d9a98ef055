#pragma once
// A project whose files live as plain files in a private temporary folder
// (0700): opening extracts an archive into it, saving writes every file back
// as one archive, crash-safe. The folder goes with the container.

#include <memory>
#include <string>

#include "project/FileContainerInterface.h"
#include "utils/TempFiles.h"

class ExtractedArchiveTemporaryProject : public FileContainerInterface {
 public:
  ExtractedArchiveTemporaryProject();
  // Extracts every member of the archive; an unreadable one leaves what it gave.
  explicit ExtractedArchiveTemporaryProject(const path& archive);

  bool getFile(const path& relative, std::vector<uint8_t>& bytes) override;
  bool setFile(const path& relative, const std::vector<uint8_t>& bytes) override;
  bool removeFile(const path& relative) override;
  bool removeDirectory(const path& relative) override;
  PathList listFiles() override;
  // Through target + ".tmp" and a move: on failure the target is unchanged.
  bool saveArchiveTo(const path& target) override;
  bool projectFileExists() override { return true; }

  const path& folder() const { return m_oTemp.tempFolderPath(); }

 private:
  TempFiles m_oTemp;
  std::string m_sArchivePath;
};
