#pragma once
// A project whose files live as plain files in a private working folder
// (0700) below the project work folders: opening extracts an archive into it
// in one walk, saving writes every file back as one archive, crash-safe. The
// folder goes with the container. The members are listed once, at the open,
// and the list is kept up to date by every change made through the container
// (nobody else writes the private folder).

#include <memory>
#include <string>
#include <thread>

#include "project/FileContainerInterface.h"
#include "utils/TempFiles.h"

class ExtractedArchiveTemporaryProject : public FileContainerInterface {
 public:
  ExtractedArchiveTemporaryProject();
  // Extracts every member of the archive. Throws std::runtime_error, the
  // folder removed again, when the archive is beyond its bounds, cannot be
  // read to its end, or a member cannot be written whole (a full disk).
  explicit ExtractedArchiveTemporaryProject(const path& archive);
  ~ExtractedArchiveTemporaryProject() override;

  bool getFile(const path& relative, std::vector<uint8_t>& bytes) override;
  bool setFile(const path& relative, const std::vector<uint8_t>& bytes) override;
  bool removeFile(const path& relative) override;
  bool removeDirectory(const path& relative) override;
  const PathList& listFiles() override;
  // Through target + ".tmp" (flushed), a move and a flush of target's folder:
  // on failure the target is unchanged and no ".tmp" is left. Fails when any
  // member cannot be read whole, or when another running process holds the
  // ".tmp" (it is held while written, see utils/HeldFiles.h).
  bool saveArchiveTo(const path& target) override;
  // At start: removes the "<name>.q_p.tmp" that killed saves left in the
  // projects folder and no running process holds, logging each.
  static void removeUnfinishedSaves(const path& projects);
  bool projectFileExists() override { return true; }
  // Extracted straight into the folder.
  bool setFilesFrom(Archive::Archiver& reader) override;

  const path& folder() const { return m_oTemp.tempFolderPath(); }

 private:
  // Every member into a new archive at temporary, flushed to disk.
  bool writeArchive(const path& temporary);

  TempFiles m_oTemp;
  std::string m_sArchivePath;
  PathList m_oMembers;
  std::thread m_oRelease;  // closes the archive the last save replaced
};
