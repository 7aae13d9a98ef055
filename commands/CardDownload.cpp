#include "commands/CardDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "platform/ftp/FtpClient.h"
#include "utils/Debug.h"
#include "utils/FolderEntries.h"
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

void vRemoveLeftoversIn(const FileSystem::path& folder) {
  // A link in the folder's place is not entered.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.isValid()) return;
  std::vector<std::string> names;
  entryNames(fd.get(), names);  // what could be read, when not all
  for (const std::string& name : names) {
    if (!bLeftover(name)) continue;
    struct stat info;
    if (::fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    if (::unlinkat(fd.get(), name.c_str(), 0) == 0) {
      debugPrintf("Removed the download (%s) that an earlier run left", (folder / name).c_str());
    }
  }
}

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
  if (!m_bAccepted && ::unlink(path().c_str()) == 0)
    debugPrintf("Removed the download (%s) that was not taken", path().c_str());
}

bool CardDownload::accept() {
  if (m_bAccepted) return true;
  if (!bFlushed(path()) || !FileSystem::moveFile(target(), path())) {
    debugPrintf("Error: download (%s) cannot replace (%s); the card keeps its file", path().c_str(),
                target().c_str());
    return false;
  }
  m_bAccepted = true;
  return true;
}

void CardDownload::removeLeftovers(const FileSystem& files) {
  for (Folder folder : kFolders) vRemoveLeftoversIn((files.*folder)());
}
