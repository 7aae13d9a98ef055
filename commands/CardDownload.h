#pragma once
// A file fetched to take the place of one on the card. It lands beside that
// file under a name of its own, which no listing of projects or fonts takes for
// one, and replaces it (flushed, in one rename) only once accepted: a download
// that is refused, or cut short by a power loss, leaves the card's file as it
// was. A download not accepted is removed when this goes; what a killed process
// left is removed at the next start, and what another running process on the
// same card downloads is not: a download is held locked while it lands and
// until it is accepted or goes (utils/HeldFiles.h). One thread at a time.

#include <string>

#include "utils/FileSystem.h"
#include "utils/UniqueFd.h"

class CardDownload {
 public:
  // `name`: the card file's plain name in `folder`.
  CardDownload(FileSystem::path folder, const std::string& name);
  ~CardDownload();
  CardDownload(const CardDownload&) = delete;
  CardDownload& operator=(const CardDownload&) = delete;

  // Where the download lands, and the card file it is to replace.
  FileSystem::path path() const { return m_oFolder / m_sDownload; }
  FileSystem::path target() const { return m_oFolder / m_sTarget; }
  // The download in the card file's place; false, with the card's file as it
  // was, when it cannot be put there or another running process holds it.
  bool accept();
  // The lock the download was made with, kept from now on (see FtpClient::retr).
  void hold(UniqueFd lock) { m_oHeld = std::move(lock); }

  // At start, before any download: removes from every folder downloads land in
  // what an earlier run left (".<name>.download" and its ".part"), logging each.
  // Only files no running process holds and links are removed, links
  // themselves; nothing is entered.
  static void removeLeftovers(const FileSystem& files);

 private:
  const FileSystem::path m_oFolder;
  const std::string m_sTarget;
  const std::string m_sDownload;
  bool m_bAccepted = false;
  UniqueFd m_oHeld;  // the download's lock; goes after the download itself
};
