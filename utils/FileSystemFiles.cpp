// Whole-file writes, reads, moves and removals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "utils/CreateAfresh.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/OpenBeneath.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

namespace jutils {
namespace filesystem {
namespace detail {

bool writeFile(const fs::path& p, const void* data, std::size_t size, std::string* errorText) {
  // "e": the descriptor must not leak into the shell commands the program runs.
  FILE* file = std::fopen(p.c_str(), "wbe");
  if (file == nullptr) return false;

  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  int fd = fileno(file);
  if (fd >= 0 && ::fsync(fd) != 0) {
    ok = false;
    if (errorText != nullptr) *errorText += std::string("\n fsync Error: ") + std::strerror(errno);
  }
  int indicator = std::ferror(file);
  if (indicator != 0) {
    ok = false;
    if (errorText != nullptr) *errorText += "\n fwrite Error: " + std::to_string(indicator);
  }
  // A close can report a deferred write error (NFS, full card).
  if (std::fclose(file) != 0) {
    ok = false;
    if (errorText != nullptr) *errorText += std::string("\n fclose Error: ") + std::strerror(errno);
  }
  return ok;
}

}  // namespace detail
}  // namespace filesystem
}  // namespace jutils

namespace {

// Why a crash-safe write failed: the step and the system's reason.
struct Failure {
  const char* step = nullptr;
  int error = 0;
};

bool fail(Failure& failure, const char* step) {
  failure = {step, errno};
  return false;
}

// Writes the temporary file afresh: what sits at its name (a stale copy, or a
// link someone planted to have the settings written elsewhere) is unlinked.
// flush: the bytes are on the disk before it is closed (not for a working copy).
bool writeTemporary(const fs::path& temporary, const void* data, std::size_t size, mode_t mode,
                    bool flush, Failure& failure) {
  UniqueFd fd = createAfresh(AT_FDCWD, temporary.c_str(), mode);
  if (!fd.isValid()) return fail(failure, "create temporary");
  bool ok = FileSystem::writeAll(fd.get(), data, size) || fail(failure, "write");
  ok = ok && (!flush || ::fsync(fd.get()) == 0 || fail(failure, "fsync"));
  // A close can report a deferred write error (NFS, full card).
  ok = ok && (::close(fd.release()) == 0 || fail(failure, "close"));
  // A partial file must not be mistaken for content later.
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Puts the written temporary in p's place; a temporary that cannot be moved is removed.
bool moveTemporary(const fs::path& temporary, const fs::path& p, Failure& failure) {
  if (::rename(temporary.c_str(), p.c_str()) == 0) return true;
  fail(failure, "rename");
  ::unlink(temporary.c_str());
  return false;
}

void logFailure(const fs::path& p, const Failure& failure) {
  debugPrintf("Error: Could not write file:( %s ) (%s: %s)", p.c_str(), failure.step,
              std::strerror(failure.error));
}

}  // namespace

bool FileSystem::writeAll(int fd, const void* data, std::size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileSystem::syncParentFolder(const path& p) {
  path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.isValid()) return false;
  return ::fsync(fd.get()) == 0;
}

bool FileSystem::writeFile(const path& p, const void* data, std::size_t size, Access access) {
  if (p.has_parent_path()) createDirIfMissing(p.parent_path());

  const path temporary = p.string() + ".new";
  Failure failure;
  const mode_t mode = access == Access::Private ? 0600 : 0666;
  if (!writeTemporary(temporary, data, size, mode, true, failure) ||
      !moveTemporary(temporary, p, failure)) {
    logFailure(p, failure);
    return false;
  }
  // The new content is in place, but not yet for certain after a power loss.
  if (!syncParentFolder(p)) {
    fail(failure, "flush folder");
    logFailure(p, failure);
    return false;
  }
  debugPrintf("~~Wrote file:( %s ) with ( %i ) bytes", p.c_str(), static_cast<int>(size));
  return true;
}

bool FileSystem::writeWorkingFile(const path& p, const void* data, std::size_t size) {
  const path temporary = p.string() + ".new";
  Failure failure;
  bool ok = writeTemporary(temporary, data, size, 0600, false, failure);
  // The folder is made only when the first try shows it missing.
  if (!ok && failure.error == ENOENT && p.has_parent_path() && createDirIfMissing(p.parent_path())) {
    ok = writeTemporary(temporary, data, size, 0600, false, failure);
  }
  ok = ok && moveTemporary(temporary, p, failure);
  if (!ok) logFailure(p, failure);
  return ok;
}

namespace {

// The folder relative names below folder, made where missing; no link on the
// way is followed.
UniqueFd madeFolderBeneath(int folder, const fs::path& relative) {
  UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  for (const fs::path& element : relative) {
    if (!current.isValid()) break;
    if (element == "." || element.empty()) continue;
    if (::mkdirat(current.get(), element.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
    current = UniqueFd(
        ::openat(current.get(), element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

}  // namespace

bool FileSystem::writeWorkingFileIn(int folder, const path& relative, const void* data,
                                    std::size_t size, const path& shown) {
  Failure failure;
  std::string name;
  UniqueFd above = openParentBeneath(folder, relative, name);
  if (!above.isValid() && errno == ENOENT && relative.has_parent_path()) {
    above = madeFolderBeneath(folder, relative.parent_path());
  }
  if (!above.isValid()) {
    fail(failure, "open folder");
    logFailure(shown, failure);
    return false;
  }
  const std::string temporary = name + ".new";
  UniqueFd fd = createAfresh(above.get(), temporary.c_str(), 0600);
  const bool made = fd.isValid() || fail(failure, "create temporary");
  bool ok = made && (writeAll(fd.get(), data, size) || fail(failure, "write"));
  ok = ok && (::close(fd.release()) == 0 || fail(failure, "close"));
  ok = ok && (::renameat(above.get(), temporary.c_str(), above.get(), name.c_str()) == 0 ||
              fail(failure, "rename"));
  if (!ok) {
    if (made) ::unlinkat(above.get(), temporary.c_str(), 0);  // a partial file is no content
    logFailure(shown, failure);
  }
  return ok;
}

bool FileSystem::writeFile(const path& p, const std::vector<uint8_t>& bytes, Access access) {
  return writeFile(p, bytes.data(), bytes.size(), access);
}

bool FileSystem::writeFile(const path& p, const std::string& text, Access access) {
  return writeFile(p, text.data(), text.size(), access);
}

bool FileSystem::moveFile(const path& target, const path& source) {
  debugPrintf("~~Move file from (%s) to (%s)", source.c_str(), target.c_str());
  boost::system::error_code ec;
  fs::rename(source, target, ec);
  if (ec) {
    debugPrintf("Error: Could not move file (%s) to (%s): %s", source.c_str(), target.c_str(),
                ec.message().c_str());
    return false;
  }
  if (!syncParentFolder(target)) {
    debugPrintf("Error: Could not flush the folder of (%s): %s", target.c_str(),
                std::strerror(errno));
    return false;
  }
  return true;
}

bool FileSystem::removeFile(const path& p) {
  debugPrintf("Removing file :: %s", p.c_str());
  boost::system::error_code ec;
  bool removed = fs::remove(p, ec);
  return removed && !ec;
}

bool FileSystem::removeFileIn(int folder, const path& relative, const path& shown) {
  debugPrintf("Removing file :: %s", shown.c_str());
  std::string name;
  const UniqueFd above = openParentBeneath(folder, relative, name);
  if (!above.isValid()) return false;
  // As remove(): a file, a link itself, or an empty folder.
  return ::unlinkat(above.get(), name.c_str(), 0) == 0 ||
         ((errno == EISDIR || errno == EPERM) && ::unlinkat(above.get(), name.c_str(), AT_REMOVEDIR) == 0);
}

namespace {

// Reads the whole of an open regular file, at most maxBytes.
FileSystem::ReadResult readOpen(int fd, std::vector<uint8_t>& bytes, std::size_t maxBytes) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return FileSystem::ReadResult::Failed;
  if (!S_ISREG(info.st_mode)) return FileSystem::ReadResult::NotRegular;
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return FileSystem::ReadResult::TooLarge;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // error, or the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  if (done == bytes.size()) return FileSystem::ReadResult::Read;
  bytes.clear();
  return FileSystem::ReadResult::Failed;
}

// O_NONBLOCK: opening a FIFO without a writer, or some devices, would wait.
FileSystem::ReadResult readPath(const fs::path& p, int extraFlags, std::vector<uint8_t>& bytes,
                                std::size_t maxBytes) {
  bytes.clear();
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags));
  if (!fd.isValid()) {
    if (errno == ENOENT) return FileSystem::ReadResult::Missing;
    // O_NOFOLLOW refuses a link at p with ELOOP.
    if (errno == ELOOP && (extraFlags & O_NOFOLLOW)) return FileSystem::ReadResult::NotRegular;
    return FileSystem::ReadResult::Failed;
  }
  return readOpen(fd.get(), bytes, maxBytes);
}

}  // namespace

bool FileSystem::readFile(const path& p, std::vector<uint8_t>& bytes) {
  if (readPath(p, 0, bytes, SIZE_MAX) == ReadResult::Read) return true;
  debugPrintf("~~Error while reading file:( %s )", p.c_str());
  return false;
}

bool FileSystem::readFileIn(int folder, const path& relative, std::vector<uint8_t>& bytes) {
  if (readFileInUpTo(folder, relative, bytes, SIZE_MAX) == ReadResult::Read) return true;
  debugPrintf("~~Error while reading file:( %s )", relative.c_str());
  return false;
}

FileSystem::ReadResult FileSystem::readFileInUpTo(int folder, const path& relative,
                                                  std::vector<uint8_t>& bytes, std::size_t maxBytes) {
  bytes.clear();
  UniqueFd fd = openBeneath(folder, relative, O_RDONLY | O_NONBLOCK);
  if (!fd.isValid()) {
    if (errno == ENOENT) return ReadResult::Missing;
    return errno == ELOOP || errno == ENOTDIR ? ReadResult::NotRegular : ReadResult::Failed;
  }
  return readOpen(fd.get(), bytes, maxBytes);
}

FileSystem::ReadResult FileSystem::readRegularFile(const path& p, std::vector<uint8_t>& bytes,
                                                   std::size_t maxBytes) {
  return readPath(p, O_NOFOLLOW, bytes, maxBytes);
}

bool FileSystem::entryExists(const path& p) {
  struct stat info;
  return ::lstat(p.c_str(), &info) == 0;
}
