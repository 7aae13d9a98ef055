#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include "platform/archive/Archiver.h"
#include "project/ExtractedArchiveTemporaryProject.h"
#include "project/ProjectWorkFolders.h"
#include "project/WriteOnlyFilesystemArchiveProject.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/FolderReadAhead.h"
#include "utils/HeldFiles.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

bool isMemberPath(const fs::path& relative) {
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
  for (const fs::path& element : relative) {
    if (element == ".." || element == "." || element.empty()) return false;
  }
  return true;
}

bool isTeachPlusImage(const std::string& name) { return name.rfind("IDataDevCamera", 0) == 0; }

namespace {

// What a crash-safe write that failed half-way may leave ("x.new"): never a
// member. By its text: the path's own extension() walks the whole path.
bool isLeftTemporary(const fs::path& relative) { return boost::ends_with(relative.native(), ".new"); }

// A saved archive is written under the target's name with this appended.
constexpr const char* kUnfinished = ".tmp";

// "<name>.q_p.tmp": what a save killed half-way leaves.
bool bUnfinishedSave(const std::string& entry) {
  const std::string suffix = FileSystem::projectSuffix() + kUnfinished;
  return entry.size() > suffix.size() && boost::ends_with(entry, suffix);
}

}  // namespace

bool FileContainerInterface::setFilesFrom(Archive::Archiver& reader) {
  return reader.forEach([this](const Archive::Member& member) {
    return !isMemberPath(member.name) || setFile(member.name, member.bytes);
  });
}

namespace {

void makePrivate(const fs::path& folder) {
  if (::chmod(folder.c_str(), 0700) != 0) {
    debugPrintf("Error: project folder (%s) cannot be made private", folder.c_str());
  }
}

}  // namespace

ExtractedArchiveTemporaryProject::~ExtractedArchiveTemporaryProject() {
  if (m_oRelease.joinable()) m_oRelease.join();
  // Thousands of files take seconds to remove: off the caller's time when a
  // remover runs; otherwise the folder goes with m_oTemp.
  if (ProjectWorkFolders::removeLater(m_oTemp.within(), folder().filename().string())) m_oTemp.release();
}

ExtractedArchiveTemporaryProject::ExtractedArchiveTemporaryProject()
    : m_oTemp(ProjectWorkFolders::parentFolder(), ProjectWorkFolders::fresh()) {
  makePrivate(folder());
}

ExtractedArchiveTemporaryProject::ExtractedArchiveTemporaryProject(const path& archive)
    : m_oTemp(ProjectWorkFolders::parentFolder(), ProjectWorkFolders::fresh()),
      m_sArchivePath(archive.string()) {
  makePrivate(folder());
  Archive::Archiver reader(m_sArchivePath, "r", 0);
  debugPrintf("~~extracting all files from: %s to %s", m_sArchivePath.c_str(), folder().c_str());
  if (!setFilesFrom(reader)) {
    // A project cut short must never be taken (and saved again) as whole.
    throw std::runtime_error("archive (" + m_sArchivePath + ") cannot be extracted: " +
                             reader.getErrorMessage());
  }
}

bool ExtractedArchiveTemporaryProject::setFilesFrom(Archive::Archiver& reader) {
  std::vector<path> written;
  const bool whole = reader.extract(folder(), Archive::NoFilter(), &written);
  // What was written is there, whole or not: the list names it either way.
  written.erase(std::remove_if(written.begin(), written.end(),
                               [](const path& member) { return isLeftTemporary(member); }),
                written.end());
  m_oMembers.add(written.begin(), written.end());
  return whole;
}

bool ExtractedArchiveTemporaryProject::getFile(const path& relative, std::vector<uint8_t>& bytes) {
  if (!isMemberPath(relative)) return false;
  return m_oTemp.getFile(relative, bytes);
}

bool ExtractedArchiveTemporaryProject::setFile(const path& relative,
                                               const std::vector<uint8_t>& bytes) {
  if (!isMemberPath(relative) || !m_oTemp.setFile(relative, bytes)) return false;
  if (!isLeftTemporary(relative)) m_oMembers.add(relative);
  return true;
}

bool ExtractedArchiveTemporaryProject::removeFile(const path& relative) {
  if (!isMemberPath(relative) || !m_oTemp.removeFile(relative)) return false;
  m_oMembers.remove(relative);
  return true;
}

bool ExtractedArchiveTemporaryProject::removeDirectory(const path& relative) {
  if (!isMemberPath(relative) || !m_oTemp.removeDirectory(relative)) return false;
  m_oMembers.removeBelow(relative);
  return true;
}

const PathList& ExtractedArchiveTemporaryProject::listFiles() { return m_oMembers; }

bool ExtractedArchiveTemporaryProject::saveArchiveTo(const path& target) {
  FileSystem::createDirIfMissing(target.parent_path());
  const path temporary = target.string() + kUnfinished;
  // Held while it is written: a start on the same card leaves it to this run.
  const UniqueFd held = createHeld(temporary.c_str(), 0644);
  if (!held.isValid()) {
    debugPrintf("Error: project archive (%s) cannot be made: %s", temporary.c_str(), std::strerror(errno));
    return false;
  }
  if (!writeArchive(temporary)) {
    // Nothing half-written stays on the card.
    ::unlink(temporary.c_str());
    return false;
  }
  // Kept open over the rename, the replaced archive's pages and blocks are
  // freed when it is closed, on a thread of its own, not in the rename: that
  // would hold the save's answer up.
  UniqueFd replaced(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!FileSystem::moveFile(target, temporary)) {
    ::unlink(temporary.c_str());  // gone already when only the folder's flush failed
    return false;
  }
  if (!replaced.isValid()) return true;
  if (m_oRelease.joinable()) m_oRelease.join();
  try {
    m_oRelease = std::thread([old = std::move(replaced)]() mutable { old.reset(); });
  } catch (const std::system_error&) {
    // Closed here instead.
  }
  return true;
}

void ExtractedArchiveTemporaryProject::removeUnfinishedSaves(const path& projects) {
  removeLeftoversIn(projects, bUnfinishedSave, "unfinished project archive");
}

bool ExtractedArchiveTemporaryProject::writeArchive(const path& temporary) {
  // Blocked: the writer's errors are looked at member by member and at close.
  Archive::Archiver writer(temporary.string(), "w", 0, Archive::Archiver::Writes::Blocked);
  if (!writer.getErrorMessage().empty()) {
    debugPrintf("Error: project archive (%s): %s", temporary.c_str(), writer.getErrorMessage().c_str());
    return false;
  }
  // The listed members are checked names: read relative to the folder, on a
  // thread of their own while the archive is written.
  const UniqueFd root = m_oTemp.openFolder();
  FolderReadAhead reader(root.get(), m_oMembers);
  std::vector<uint8_t> bytes;
  for (const path& member : m_oMembers) {
    const bool read = reader.next(bytes);
    if (!read || !writer.push_back(member.generic_string(), bytes)) {
      debugPrintf("Error: project archive (%s) at (%s): %s", temporary.c_str(), member.c_str(),
                  read ? writer.getErrorMessage().c_str() : "member unreadable");
      return false;
    }
  }
  if (!writer.close()) {
    debugPrintf("Error: project archive (%s): %s", temporary.c_str(), writer.getErrorMessage().c_str());
    return false;
  }
  return true;
}

WriteOnlyFilesystemArchiveProject::WriteOnlyFilesystemArchiveProject(const path& archive)
    : m_oArchive(archive), m_oWriter(archive.string(), "w", 0) {
  if (!m_oWriter.getErrorMessage().empty()) {
    debugPrintf("Error: recording archive: %s", m_oWriter.getErrorMessage().c_str());
  }
}

bool WriteOnlyFilesystemArchiveProject::setFile(const path& relative,
                                                const std::vector<uint8_t>& bytes) {
  if (!isMemberPath(relative)) return false;
  const off_t start = m_oWriter.wholeEnd();
  if (m_oWriter.push_back(relative.generic_string(), bytes)) {
    m_oStored.push_back({relative, start});
    return true;
  }
  debugPrintf("Error: recording archive (%s): %s", m_oArchive.c_str(),
              m_oWriter.getErrorMessage().c_str());
  return false;
}

bool WriteOnlyFilesystemArchiveProject::removeFile(const path& relative) {
  auto stored = std::find_if(m_oStored.rbegin(), m_oStored.rend(),
                             [&](const Stored& file) { return file.name == relative; });
  if (stored == m_oStored.rend() || !m_oWriter.cutBackTo(stored->start)) return false;
  m_oStored.erase(std::prev(stored.base()), m_oStored.end());
  return true;
}

bool WriteOnlyFilesystemArchiveProject::saveArchiveTo(const path& target) {
  if (target != m_oArchive) return false;
  if (m_oWriter.close()) return true;
  debugPrintf("Error: recording archive (%s) not completed: %s", m_oArchive.c_str(),
              m_oWriter.getErrorMessage().c_str());
  return false;
}
