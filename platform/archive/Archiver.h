#pragma once
// Tar archives (ustar, with pax records for long names) read and written
// through libarchive, in a file or in memory. Members keep the order in which
// they were appended and their names exactly as given. Where a name occurs
// twice, the later member wins on extraction.
// Not thread-safe: one archiver belongs to one thread.

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/archive/ContainerAdapter.h"

struct archive;

namespace Archive {

struct NoFilter {};

class Archiver {
 public:
  // mode "r" reads the file, "w" starts a new, empty archive there (the file
  // is replaced; a link at its name is refused). format: 0 (tar).
  Archiver(const std::string& fileName, const std::string& mode, int format);
  // In memory: a writer appends to the adapter given writable, a reader reads
  // the adapter given read-only (it must outlive the reader).
  Archiver(ContainerAdapter& out, int format);
  Archiver(const ContainerAdapter& in, int format);
  // A writer completes its archive.
  ~Archiver();
  Archiver(const Archiver&) = delete;
  Archiver& operator=(const Archiver&) = delete;

  // Empty while no error occurred.
  const std::string& getErrorMessage() const { return m_sError; }

  // Writer: appends one regular member.
  bool push_back(const std::string& name, const std::vector<uint8_t>& bytes);
  bool push_back(const std::string& name, const ContainerAdapter& bytes);
  bool push_back(const std::string& name, const uint8_t* bytes, std::size_t count);
  // Writer: completes the archive now; false on a write error. Later appends fail.
  bool close();

  // Reader: the names of the regular members, in archive order.
  std::vector<std::string> list(NoFilter);
  // Reader: every regular member and folder into folder / name, folders on the
  // way created. Skipped with a log line: absolute names, names with a ".."
  // element, links (symbolic and hard), devices and every other kind. Files
  // are created without following links. False when the archive could not be
  // read to its end or a file could not be written.
  bool extract(const boost::filesystem::path& folder, NoFilter);
  // Reader: the bytes of the named member into out (emptied first); false
  // when there is no such member.
  bool extract(ContainerAdapter& out, const std::string& name);

 private:
  enum class Kind { FileReader, FileWriter, MemoryReader, MemoryWriter };
  struct archive* openReader();
  void fail(struct archive* a, const std::string& what);
  bool writeEnd();

  Kind m_eKind;
  std::string m_sFile;
  const ContainerAdapter* m_poIn = nullptr;
  ContainerAdapter* m_poOut = nullptr;
  struct archive* m_poWriter = nullptr;  // open writer, or null
  int m_iFd = -1;                        // file writer's descriptor
  std::string m_sError;
};

// True for a member name that stays inside the folder it is extracted to:
// relative, not empty, and without a ".." element.
bool isContainedName(const std::string& name);

}  // namespace Archive
