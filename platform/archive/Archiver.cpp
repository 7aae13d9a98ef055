#include "platform/archive/Archiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "utils/Debug.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

namespace Archive {

namespace {

la_ssize_t appendToAdapter(struct archive*, void* client, const void* buffer, size_t length) {
  static_cast<ContainerAdapter*>(client)->append(buffer, length);
  return static_cast<la_ssize_t>(length);
}

bool writeAllFd(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Creates every folder of relative below root, refusing anything on the way
// that is not a real folder (a link in particular).
bool makeFolders(const fs::path& root, const fs::path& relative) {
  fs::path current = root;
  for (const fs::path& element : relative) {
    current /= element;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

bool isContainedName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

Archiver::Archiver(const std::string& fileName, const std::string& mode, int)
    : m_eKind(mode == "w" ? Kind::FileWriter : Kind::FileReader), m_sFile(fileName) {
  if (m_eKind == Kind::FileReader) return;
  // A link at the name is not followed: the archive goes nowhere else.
  m_iFd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (m_iFd < 0) {
    m_sError = "cannot create " + fileName + ": " + std::strerror(errno);
    return;
  }
  m_poWriter = archive_write_new();
  archive_write_set_format_pax_restricted(m_poWriter);
  // Unblocked: each member reaches the file at once, and a failed write shows
  // at the member that met it.
  archive_write_set_bytes_per_block(m_poWriter, 0);
  if (archive_write_open_fd(m_poWriter, m_iFd) != ARCHIVE_OK) fail(m_poWriter, "open");
}

Archiver::Archiver(ContainerAdapter& out, int) : m_eKind(Kind::MemoryWriter), m_poOut(&out) {
  m_poWriter = archive_write_new();
  archive_write_set_format_pax_restricted(m_poWriter);
  archive_write_set_bytes_in_last_block(m_poWriter, 1);
  if (archive_write_open(m_poWriter, &out, nullptr, appendToAdapter, nullptr) != ARCHIVE_OK) {
    fail(m_poWriter, "open");
  }
}

Archiver::Archiver(const ContainerAdapter& in, int) : m_eKind(Kind::MemoryReader), m_poIn(&in) {}

Archiver::~Archiver() {
  if (!writeEnd()) debugPrintf("Error: archive %s not completed: %s", m_sFile.c_str(), m_sError.c_str());
}

bool Archiver::close() { return writeEnd() && m_sError.empty(); }

bool Archiver::writeEnd() {
  bool ok = true;
  if (m_poWriter) {
    ok = archive_write_close(m_poWriter) == ARCHIVE_OK;
    if (!ok) fail(m_poWriter, "close");
    archive_write_free(m_poWriter);
    m_poWriter = nullptr;
  }
  if (m_iFd >= 0) {
    if (::fsync(m_iFd) != 0 && errno != EINVAL) {
      m_sError = std::string("fsync: ") + std::strerror(errno);
      ok = false;
    }
    if (::close(m_iFd) != 0) {
      m_sError = std::string("close: ") + std::strerror(errno);
      ok = false;
    }
    m_iFd = -1;
  }
  return ok;
}

void Archiver::fail(struct archive* a, const std::string& what) {
  const char* reason = a ? archive_error_string(a) : nullptr;
  if (m_sError.empty()) m_sError = what + ": " + (reason ? reason : "unknown error");
}

bool Archiver::push_back(const std::string& name, const std::vector<uint8_t>& bytes) {
  return push_back(name, bytes.data(), bytes.size());
}

bool Archiver::push_back(const std::string& name, const ContainerAdapter& bytes) {
  return push_back(name, bytes.data(), bytes.size());
}

bool Archiver::push_back(const std::string& name, const uint8_t* bytes, std::size_t count) {
  if (!m_poWriter) {
    if (m_sError.empty()) m_sError = "not an open writer";
    return false;
  }
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(count));
  archive_entry_set_mtime(entry, std::time(nullptr), 0);
  bool ok = archive_write_header(m_poWriter, entry) == ARCHIVE_OK;
  archive_entry_free(entry);
  if (ok && count > 0) {
    ok = archive_write_data(m_poWriter, bytes, count) == static_cast<la_ssize_t>(count);
  }
  if (ok) ok = archive_write_finish_entry(m_poWriter) == ARCHIVE_OK;
  if (!ok) fail(m_poWriter, "append " + name);
  return ok;
}

struct archive* Archiver::openReader() {
  struct archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  int result = ARCHIVE_FATAL;
  if (m_eKind == Kind::FileReader) {
    result = archive_read_open_filename(a, m_sFile.c_str(), 64 * 1024);
  } else if (m_eKind == Kind::MemoryReader) {
    result = archive_read_open_memory(a, m_poIn->data(), m_poIn->size());
  }
  if (result != ARCHIVE_OK) {
    fail(a, "open " + m_sFile);
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

std::vector<std::string> Archiver::list(NoFilter) {
  std::vector<std::string> names;
  struct archive* a = openReader();
  if (!a) return names;
  struct archive_entry* entry = nullptr;
  int result;
  while ((result = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry)) {
      names.push_back(archive_entry_pathname(entry));
    }
  }
  if (result != ARCHIVE_EOF) fail(a, "list");
  archive_read_free(a);
  return names;
}

bool Archiver::extract(const fs::path& folder, NoFilter) {
  struct archive* a = openReader();
  if (!a) return false;
  bool ok = true;
  struct archive_entry* entry = nullptr;
  int result;
  while ((result = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const auto type = archive_entry_filetype(entry);
    const bool regular = type == AE_IFREG && !archive_entry_hardlink(entry);
    if (!isContainedName(name) || (!regular && type != AE_IFDIR)) {
      debugPrintf("~~Skipped archive member:( %s ) (outside the folder, or not a file)", name.c_str());
      continue;
    }
    const fs::path relative(name);
    if (type == AE_IFDIR) {
      if (!makeFolders(folder, relative)) ok = false;
      continue;
    }
    if (!makeFolders(folder, relative.parent_path())) {
      debugPrintf("~~Skipped archive member:( %s ) (its folder cannot be made)", name.c_str());
      ok = false;
      continue;
    }
    const fs::path target = folder / relative;
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid()) {
      debugPrintf("~~Skipped archive member:( %s ): %s", name.c_str(), std::strerror(errno));
      ok = false;
      continue;
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r;
    while ((r = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
      if (::lseek(fd.get(), offset, SEEK_SET) < 0 || !writeAllFd(fd.get(), block, size)) {
        ok = false;
        break;
      }
    }
    if (r != ARCHIVE_EOF && r != ARCHIVE_OK) {
      fail(a, "extract " + name);
      ok = false;
      break;
    }
  }
  if (result != ARCHIVE_EOF && result != ARCHIVE_OK) {
    fail(a, "extract");
    ok = false;
  }
  archive_read_free(a);
  return ok;
}

bool Archiver::extract(ContainerAdapter& out, const std::string& name) {
  out.clear();
  struct archive* a = openReader();
  if (!a) return false;
  bool found = false;
  struct archive_entry* entry = nullptr;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) continue;
    if (name != archive_entry_pathname(entry)) continue;
    // The last member of that name wins.
    out.clear();
    found = true;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r;
    while ((r = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
      const uint8_t* p = static_cast<const uint8_t*>(block);
      if (static_cast<size_t>(offset) > out.size()) {
        const std::vector<uint8_t> hole(static_cast<size_t>(offset) - out.size(), 0);
        out.append(hole.data(), hole.size());
      }
      out.insertAt(out.size(), p, p + size);
    }
    if (r != ARCHIVE_EOF) {
      fail(a, "extract " + name);
      found = false;
      break;
    }
  }
  archive_read_free(a);
  return found;
}

}  // namespace Archive
