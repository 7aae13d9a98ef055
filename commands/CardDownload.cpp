#include "commands/CardDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>

#include "platform/ftp/FtpClient.h"
#include "utils/Debug.h"
#include "utils/HeldFiles.h"
#include "utils/UniqueFd.h"

namespace {

const std::string kSuffix = ".download";
// What the FTP client writes before it renames the finished download.
const std::string kPartialSuffix = kSuffix + FtpClient::kPartialSuffix;

// The folders downloads land in: projects and fonts on the card, firmware in
// the device folder.
using Folder = FileSystem::path (FileSystem::*)() const;
constexpr Folder kFolders[] = {&FileSystem::projectsPath, &FileSystem::fontsPath,
                               &FileSystem::localRootPath};

// "." and a name before `suffix`.
bool bHidden(const std::string& entry, const std::string& suffix) {
  return entry.size() > suffix.size() + 1 && entry[0] == '.' && boost::ends_with(entry, suffix);
}

// ".<name>.download" or ".<name>.download.part".
bool bLeftover(const std::string& entry) { return bHidden(entry, kSuffix) || bHidden(entry, kPartialSuffix); }

// Its bytes on the card before the rename makes it the card's file; a link in
// its place is refused, as it would become the card's file.
bool bFlushed(const FileSystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.isValid() && ::fsync(fd.get()) == 0;
}

}  // namespace

CardDownload::CardDownload(FileSystem::path folder, const std::string& name)
    : m_oFolder(std::move(folder)), m_sTarget(name), m_sDownload("." + name + kSuffix) {}

CardDownload::~CardDownload() {
  if (m_bAccepted) return;
  // One that never came to be held may be another process's at the same name.
  const bool removed = m_oHeld.isValid() ? ::unlink(path().c_str()) == 0
                                         : removeUnlessHeld(AT_FDCWD, path().c_str()) == Leftover::Removed;
  if (removed) debugPrintf("Removed the download (%s) that was not taken", path().c_str());
}

bool CardDownload::accept() {
  if (m_bAccepted) return true;
  // A card file another running process holds is that process's to put there.
  if (!bFlushed(path()) || bHeld(target().c_str()) || !FileSystem::moveFile(target(), path())) {
    debugPrintf("Error: download (%s) cannot replace (%s); the card keeps its file", path().c_str(),
                target().c_str());
    return false;
  }
  m_bAccepted = true;
  m_oHeld.reset();  // the card's file now: no leftover
  return true;
}

void CardDownload::removeLeftovers(const FileSystem& files) {
  for (Folder folder : kFolders) removeLeftoversIn((files.*folder)(), bLeftover, "download");
}
