#include "platform/archive/Archiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;

namespace Archive {

const Bounds kProjectBounds = {64u << 20, (1u << 30) + (512u << 20), 65536};

namespace {

la_ssize_t appendToAdapter(struct archive*, void* client, const void* buffer, size_t length) {
  static_cast<ContainerAdapter*>(client)->append(buffer, length);
  return static_cast<la_ssize_t>(length);
}

// Blocked writes: libarchive pads nothing (bytes in last block 1), so the block
// size changes the number of writes, never the archive's bytes.
constexpr int kBlockBytes = 256 << 10;

// Creates every folder of relative below root, refusing anything on the way
// that is not a real folder (a link in particular). made holds the folders
// this walk made or checked already: members of one folder cost one check.
bool makeFolders(const fs::path& root, const fs::path& relative, std::set<std::string>& made) {
  fs::path current = root;
  for (const fs::path& element : relative) {
    current /= element;
    if (made.count(current.string()) != 0) continue;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    made.insert(current.string());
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

Archiver::Archiver(const std::string& fileName, const std::string& mode, int, Writes writes)
    : m_eKind(mode == "w" ? Kind::FileWriter : Kind::FileReader), m_sFile(fileName) {
  if (m_eKind == Kind::FileReader) return;
  // A link at the name is not followed: the archive goes nowhere else.
  m_iFd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (m_iFd < 0) {
    m_sError = "cannot create " + fileName + ": " + std::strerror(errno);
    return;
  }
  m_bStartWriteback = writes == Writes::Blocked;
  openFileWriter(writes);
}

void Archiver::openFileWriter(Writes writes) {
  m_poWriter = archive_write_new();
  archive_write_set_format_pax_restricted(m_poWriter);
  archive_write_set_bytes_per_block(m_poWriter, writes == Writes::PerMember ? 0 : kBlockBytes);
  archive_write_set_bytes_in_last_block(m_poWriter, 1);
  if (archive_write_open2(m_poWriter, this, nullptr, writeBlock, nullptr, nullptr) != ARCHIVE_OK) {
    fail(m_poWriter, "open");
  }
}

bool Archiver::cutBackTo(off_t end) {
  if (m_eKind != Kind::FileWriter || m_bStartWriteback || m_iFd < 0 || end < 0 || end > m_iWholeEnd) {
    return false;
  }
  if (m_poWriter) {
    // Freeing an open writer would complete the archive: not at this place.
    m_bDiscard = true;
    // A bare free after a write error skips the client's close, which frees
    // its buffer; the close writes nothing while discarding.
    archive_write_close(m_poWriter);
    archive_write_free(m_poWriter);
    m_poWriter = nullptr;
    m_bDiscard = false;
  }
  if (::ftruncate(m_iFd, end) != 0 || ::lseek(m_iFd, end, SEEK_SET) != end) {
    m_sError = "cut back " + m_sFile + ": " + std::strerror(errno);
    return false;
  }
  m_iWritten = end;
  m_iWholeEnd = end;
  m_sError.clear();
  openFileWriter(Writes::PerMember);
  return m_sError.empty();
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
  if (m_iFd >= 0) {
    ::fsync(m_iFd);
    ::close(m_iFd);
  }
}

ssize_t Archiver::writeBlock(struct archive* a, void* client, const void* buffer, size_t length) {
  auto* self = static_cast<Archiver*>(client);
  if (self->m_bDiscard) {
    archive_set_error(a, ECANCELED, "Writer given up");
    return -1;
  }
  if (!FileSystem::writeAll(self->m_iFd, buffer, length)) {
    archive_set_error(a, errno, "Write error");
    return -1;
  }
  // The disk starts on each block at once, so the flush at the end waits only
  // for the last ones. A hint: a file that cannot take it loses nothing.
  if (self->m_bStartWriteback) {
    ::sync_file_range(self->m_iFd, self->m_iWritten, static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
  self->m_iWritten += static_cast<off_t>(length);
  return static_cast<ssize_t>(length);
}

bool Archiver::close() {
  if (cutsBack() && m_poWriter) m_sError.clear();
  return writeEnd() && m_sError.empty();
}

bool Archiver::cutsBack() const { return m_eKind == Kind::FileWriter && !m_bStartWriteback; }

bool Archiver::writeEnd() {
  bool ok = true;
  if (m_poWriter) {
    ok = archive_write_close(m_poWriter) == ARCHIVE_OK;
    if (!ok) fail(m_poWriter, "close");
    archive_write_free(m_poWriter);
    m_poWriter = nullptr;
    if (!ok && cutsBack() && m_iFd >= 0) {
      // An end cut short would make the whole file unreadable; ending at a
      // whole member, readers take the end there. The file stays open for
      // another cut and a retry.
      if (::ftruncate(m_iFd, m_iWholeEnd) != 0 || ::lseek(m_iFd, m_iWholeEnd, SEEK_SET) != m_iWholeEnd) {
        m_sError += std::string("; cut back: ") + std::strerror(errno);
      }
      m_iWritten = m_iWholeEnd;
      return false;
    }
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
  if (cutsBack()) m_sError.clear();  // of an append that was cut away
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
  if (!cutsBack()) return ok;
  if (ok) {
    m_iWholeEnd = m_iWritten;  // written at once, header and padding included
  } else {
    // The member cut short goes; the error stays for the caller.
    const std::string error = m_sError;
    cutBackTo(m_iWholeEnd);
    m_sError = error;
  }
  return ok;
}

struct archive* Archiver::openReader() {
  m_u64Entries = 0;
  m_u64Declared = 0;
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

int Archiver::nextHeader(struct archive* a, struct archive_entry** entry) {
  const int result = archive_read_next_header(a, entry);
  if (result == ARCHIVE_EOF) return result;
  if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
    fail(a, "read");
    return ARCHIVE_FATAL;
  }
  const char* raw = archive_entry_pathname(*entry);
  const la_int64_t declared = archive_entry_size(*entry);
  const uint64_t size = declared > 0 ? static_cast<uint64_t>(declared) : 0;
  std::string why;
  if (++m_u64Entries > m_stBounds.entries) {
    why = "more than " + std::to_string(m_stBounds.entries) + " entries";
  } else if (size > m_stBounds.memberBytes) {
    why = "member declares " + std::to_string(size) + " bytes, more than " +
          std::to_string(m_stBounds.memberBytes);
  } else if ((m_u64Declared += size) > m_stBounds.totalBytes) {
    why = "members declare more than " + std::to_string(m_stBounds.totalBytes) + " bytes";
  }
  if (why.empty()) return ARCHIVE_OK;
  if (m_sError.empty()) m_sError = "archive beyond its bounds at (" + std::string(raw ? raw : "") + "): " + why;
  return ARCHIVE_FATAL;
}

bool Archiver::readWhole(struct archive* a, const std::string& name, int64_t size,
                         std::vector<uint8_t>& bytes) {
  // The size is within the bounds; blocks of a sparse member land at their
  // offsets, the holes stay zero.
  bytes.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  const void* block = nullptr;
  size_t length = 0;
  la_int64_t offset = 0;
  int r;
  while ((r = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK) {
    if (offset < 0 || static_cast<uint64_t>(offset) + length > bytes.size()) {
      if (m_sError.empty()) m_sError = "extract " + name + ": data beyond its declared size";
      return false;
    }
    if (length > 0) std::memcpy(bytes.data() + offset, block, length);
  }
  if (r != ARCHIVE_EOF) {
    fail(a, "extract " + name);
    return false;
  }
  return true;
}

namespace {

bool isRegular(struct archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry);
}

// The elements of a contained name, without "." and empty ones: "./a//b" is a/b.
// Split by hand: a path's element iterator costs more than the file's write.
fs::path cleanRelative(const std::string& name) {
  std::string relative;
  relative.reserve(name.size());
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::size_t length = end - start;
    if (length > 0 && !(length == 1 && name[start] == '.')) {
      if (!relative.empty()) relative += '/';
      relative.append(name, start, length);
    }
    start = end + 1;
  }
  return relative;
}

}  // namespace

std::vector<std::string> Archiver::list(NoFilter) {
  std::vector<std::string> names;
  struct archive* a = openReader();
  if (!a) return names;
  struct archive_entry* entry = nullptr;
  int result;
  while ((result = nextHeader(a, &entry)) == ARCHIVE_OK) {
    if (isRegular(entry)) names.push_back(archive_entry_pathname(entry));
  }
  archive_read_free(a);
  return names;
}

bool Archiver::extract(const fs::path& folder, NoFilter, std::vector<fs::path>* written) {
  struct archive* a = openReader();
  if (!a) return false;
  struct archive_entry* entry = nullptr;
  std::set<std::string> made;
  int result;
  while ((result = nextHeader(a, &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const auto type = archive_entry_filetype(entry);
    const bool regular = isRegular(entry);
    const fs::path relative = cleanRelative(name);
    if (!isContainedName(name) || relative.empty() || (!regular && type != AE_IFDIR)) {
      debugPrintf("~~Skipped archive member:( %s ) (outside the folder, or not a file)", name.c_str());
      continue;
    }
    const bool folderMade =
        makeFolders(folder, type == AE_IFDIR ? relative : relative.parent_path(), made);
    if (!folderMade) {
      m_sError = "extract " + name + ": its folder cannot be made";
      break;
    }
    if (type == AE_IFDIR) continue;
    const fs::path target = folder / relative;
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid()) {
      m_sError = "extract " + name + ": " + std::strerror(errno);
      break;
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t end = 0;
    int r = ARCHIVE_OK;
    bool ok = true;
    while (ok && (r = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
      // Consecutive blocks need no seek; a hole in a sparse member does.
      ok = (offset == end || ::lseek(fd.get(), offset, SEEK_SET) >= 0) &&
           FileSystem::writeAll(fd.get(), block, size);
      end = offset + static_cast<la_int64_t>(size);
    }
    if (ok && r != ARCHIVE_EOF) {
      fail(a, "extract " + name);
      break;
    }
    // A trailing hole still counts towards the length.
    const la_int64_t length = archive_entry_size(entry);
    if (ok && length > end) ok = ::ftruncate(fd.get(), length) == 0;
    if (!ok || ::close(fd.release()) != 0) {
      m_sError = "extract " + name + ": " + std::strerror(errno);
      break;
    }
    if (written) written->push_back(relative);
  }
  archive_read_free(a);
  return result == ARCHIVE_EOF && m_sError.empty();
}

bool Archiver::forEach(const std::function<bool(const Member&)>& visit) {
  struct archive* a = openReader();
  if (!a) return false;
  struct archive_entry* entry = nullptr;
  std::vector<uint8_t> bytes;
  int result = ARCHIVE_FATAL;
  bool ok = true;
  while (ok && (result = nextHeader(a, &entry)) == ARCHIVE_OK) {
    if (!isRegular(entry)) continue;
    const std::string name = archive_entry_pathname(entry);
    ok = readWhole(a, name, archive_entry_size(entry), bytes) && visit(Member{name, bytes});
  }
  archive_read_free(a);
  return ok && result == ARCHIVE_EOF;
}

bool Archiver::extract(ContainerAdapter& out, const std::string& name) {
  out.clear();
  bool found = false;
  // The last member of that name wins.
  forEach([&](const Member& member) {
    if (member.name != name) return true;
    out.clear();
    out.append(member.bytes.data(), member.bytes.size());
    found = true;
    return true;
  });
  return found && m_sError.empty();
}

}  // namespace Archive
