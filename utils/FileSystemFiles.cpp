// Whole-file writes, reads, moves and removals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/FileSystem.h"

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

void FileSystem::syncParentFolder(const path& p) {
  boost::system::error_code ec;
  path folder = fs::canonical(p, ec).parent_path();
  if (ec) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("Error %s\n", std::strerror(errno));
    return;
  }
  ::fsync(fd);
  ::close(fd);
}

bool FileSystem::writeFile(const path& p, const void* data, std::size_t size) {
  debugPrintf("~~Wrote file:( %s ) with ( %i ) bytes", p.c_str(), static_cast<int>(size));
  if (p.has_parent_path()) createDirIfMissing(p.parent_path());

  path temporary = p.string() + ".new";
  if (!jutils::filesystem::detail::writeFile(temporary, data, size, nullptr)) {
    // A partial file must not be mistaken for content later.
    boost::system::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  boost::system::error_code ec;
  fs::rename(temporary, p, ec);
  if (ec) return false;
  syncParentFolder(p);
  return true;
}

bool FileSystem::writeFile(const path& p, const std::vector<uint8_t>& bytes) {
  return writeFile(p, bytes.data(), bytes.size());
}

bool FileSystem::writeFile(const path& p, const std::string& text) {
  return writeFile(p, text.data(), text.size());
}

bool FileSystem::moveFile(const path& target, const path& source) {
  debugPrintf("~~Move file from (%s) to (%s)", source.c_str(), target.c_str());
  boost::system::error_code ec;
  fs::rename(source, target, ec);
  if (ec) return false;
  syncParentFolder(target);
  return true;
}

bool FileSystem::removeFile(const path& p) {
  debugPrintf("Removing file :: %s", p.c_str());
  boost::system::error_code ec;
  bool removed = fs::remove(p, ec);
  return removed && !ec;
}

bool FileSystem::readFile(const path& p, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    debugPrintf("~~Error while reading file:( %s )", p.c_str());
    return false;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // error, or the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) {
    bytes.clear();
    debugPrintf("~~Error while reading file:( %s )", p.c_str());
    return false;
  }
  return true;
}
