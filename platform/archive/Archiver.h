#pragma once
// Tar archives (ustar, with pax records for long names) read and written
// through libarchive, in a file or in memory. Members keep the order in which
// they were appended and their names exactly as given. Where a name occurs
// twice, the later member wins on extraction.
// Not thread-safe: one archiver belongs to one thread.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/archive/ContainerAdapter.h"

struct archive;
struct archive_entry;

namespace Archive {

struct NoFilter {};

// What a reader accepts from the headers of an archive, checked at each header
// before anything of its member is read or allocated: a member's declared
// size (a sparse member declares its whole length), the declared sizes of all
// members together, and the number of entries of any kind.
struct Bounds {
  uint64_t memberBytes;
  uint64_t totalBytes;
  uint64_t entries;
};
// Every reader's unless told otherwise: a recording holds at most 10,000
// samples and 1 GiB of raw data, beside the project's own members.
extern const Bounds kProjectBounds;

// One regular member as a walk hands it over: its bytes are valid during the
// call only.
struct Member {
  const std::string& name;
  const std::vector<uint8_t>& bytes;
};

class Archiver {
 public:
  // How a file writer hands its bytes to the file.
  enum class Writes {
    PerMember,  // each member at once: a failed write shows at the member that met it
    Blocked,    // in blocks of 256 kB, each handed on to the disk at once: fewer writes and a
                // short flush at close(); a failure shows at the latest at close()
  };
  // mode "r" reads the file, "w" starts a new, empty archive there (the file
  // is replaced; a link at its name is refused). format: 0 (tar).
  Archiver(const std::string& fileName, const std::string& mode, int format,
           Writes writes = Writes::PerMember);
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

  // A file writer with members written at once (Writes::PerMember) never
  // leaves a member or end cut short: an append or close that fails (a full
  // card) cuts the file back to the end of the last whole member, which readers
  // take as the archive's end, and appends are taken again from there (a later,
  // smaller member may still fit; the error message tells of the failed one).

  // Such a writer: the bytes up to the end of its last whole member.
  off_t wholeEnd() const { return m_iWholeEnd; }
  // Such a writer: cuts the file back to end, a wholeEnd() value (the members
  // after it go), and appends from there. False when the file cannot be cut,
  // or for other archivers.
  bool cutBackTo(off_t end);

  // Reader: replaces the bounds for the walks that follow.
  void setBounds(const Bounds& bounds) { m_stBounds = bounds; }

  // Reader: the names of the regular members, in archive order.
  std::vector<std::string> list(NoFilter);
  // Reader: every regular member and folder into folder / name, folders on the
  // way created, in one walk. Skipped with a log line: absolute names, names
  // with a ".." element, links (symbolic and hard), devices and every other
  // kind. Files are created without following links and are not flushed to
  // disk (the folder is a working copy). written, when given, gets the name of
  // each file written, relative to folder. False, with the error message set,
  // at the first member that could not be read whole or written whole (a full
  // disk): the files written so far stay.
  bool extract(const boost::filesystem::path& folder, NoFilter,
               std::vector<boost::filesystem::path>* written = nullptr);
  // Reader: every regular member, in archive order, read whole in one walk and
  // handed to visit; a false from visit ends the walk. False when the archive
  // could not be read to its end or visit refused a member.
  bool forEach(const std::function<bool(const Member&)>& visit);
  // Reader: the bytes of the named member into out (emptied first); false
  // when there is no such member. Walks the whole archive: for one member.
  bool extract(ContainerAdapter& out, const std::string& name);

 private:
  enum class Kind { FileReader, FileWriter, MemoryReader, MemoryWriter };
  struct archive* openReader();
  // The next header within the bounds: ARCHIVE_OK, ARCHIVE_EOF, or
  // ARCHIVE_FATAL with the error message set.
  int nextHeader(struct archive* a, struct archive_entry** entry);
  // The current member's data whole into bytes (holes as zeros).
  bool readWhole(struct archive* a, const std::string& name, int64_t size,
                 std::vector<uint8_t>& bytes);
  void fail(struct archive* a, const std::string& what);
  bool writeEnd();
  // Starts libarchive's writer on m_iFd at its current end.
  void openFileWriter(Writes writes);
  // A file writer of members written at once: cut back on failure.
  bool cutsBack() const;
  // A file writer's libarchive write callback; client is the archiver.
  static ssize_t writeBlock(struct archive* a, void* client, const void* buffer, size_t length);

  Kind m_eKind;
  std::string m_sFile;
  const ContainerAdapter* m_poIn = nullptr;
  ContainerAdapter* m_poOut = nullptr;
  struct archive* m_poWriter = nullptr;  // open writer, or null
  int m_iFd = -1;                        // file writer's descriptor
  off_t m_iWritten = 0;                  // file writer's bytes so far
  bool m_bStartWriteback = false;        // blocked file writer: hands each block to the disk
  off_t m_iWholeEnd = 0;                 // per-member file writer: end of the last whole member
  bool m_bDiscard = false;               // a writer given up: nothing more reaches the file
  std::string m_sError;
  Bounds m_stBounds = kProjectBounds;
  uint64_t m_u64Entries = 0;   // of the walk in progress
  uint64_t m_u64Declared = 0;  // of the walk in progress
};

// True for a member name that stays inside the folder it is extracted to:
// relative, not empty, and without a ".." element.
bool isContainedName(const std::string& name);

}  // namespace Archive
