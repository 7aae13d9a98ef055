#pragma once
// Where the device keeps its files, and the file operations shared by every
// part of the program.
//
// An object over the roots (EnvRoots): the memory card (/media/card on the
// device), and the device folder /var/opt/ombrel/<device folder name>, which
// holds flash.xml and the config folder. The paths below the roots are members;
// the file operations, which take their path, are static. Holds no lock; an
// object is not changed once it is handed out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "utils/EnvRoots.h"

class PathList;

class FileSystem {
 public:
  using path = boost::filesystem::path;

  explicit FileSystem(EnvRoots roots = EnvRoots()) : m_oRoots(std::move(roots)) {}

  const EnvRoots& roots() const { return m_oRoots; }

  // --- Start-up setter: called before any worker thread exists.

  // Stores the canonical folder of the running program. programPath is the
  // program's start path; one without a folder (started through PATH) is
  // taken from /proc/self/exe. Throws filesystem_error when the folder
  // cannot be resolved.
  static void setExecutablePath(path programPath);

  // --- Layout. Each getter forms a new path and touches nothing on disk.

  path getMountDir() const;                     // the card (/media/card)
  path assembleMountPath(const path& p) const;  // card / p
  path projectsPath() const;                    // card / projects
  path teachPlusPath() const;                   // card / teach-plus
  path tmpPath() const;                         // card / tmp
  path fontsPath() const;                       // card / fonts
  path firmwarePath() const;                    // card / firmware
  path getCardPath(const path& p) const;        // vendor folder (/var/opt/ombrel) / p
  path assemblePath(const path& p) const;       // device folder / p
  path localRootPath() const;                   // the device folder
  path getLocalRootDir() const;                 // the device folder
  path configPath() const;                      // device folder / config
  path flashConfigPath() const;                 // device folder / flash.xml
  static const path& configFile();                 // "Configuration.xml"
  static const path& identFile();                  // "Identification.xml"
  static path vexaloRootPath();                    // /home/root
  static std::string projectSuffix();              // ".q_p"
  // One element that stays in the folder it is joined to: not empty, not "." or
  // "..", without '/' or NUL. For names that come from clients or project content.
  static bool isPlainFileName(const std::string& name);
  static path getExecutablePath();
  static path getInstallDir();                     // parent of the program's folder
  static path getOmbrelPath();                     // program folder / core
  static path getOmbrelRelativeToProcwardenPath();      // ./core
  static path getGigeServerRelativeToProcwardenPath();  // ./LumtrakGigEInterface
  path getProcwardenCoreConf() const;  // vendor folder / Procwarden / procwarden.conf
  path getProcwardenPidPath() const;   // vendor folder / Procwarden / pid
  path getOmbrelInfoFilePath(const std::string& name) const;
  static path combinePath(const std::string& a, const std::string& b);

  // --- Tests.

  // Something of any kind at p. Throws filesystem_error when the status
  // cannot be determined for another reason than a missing path.
  static bool exists(const path& p);
  bool isSdCardMounted() const;  // exists(card); no mount table is read
  // Bytes available to an unprivileged process on the card; 0 on failure.
  uint64_t getFreeCardSpace() const;
  // True when p is a folder that can be entered. The working folder of the
  // process is never changed: callers build absolute paths (folder / name).
  static bool current_path(path p);

  // --- Folders. None of these throws.

  // Creates p and its missing parents; true also when p already was a folder.
  static bool createDirIfMissing(const path& p);
  // Creates the card folders and the config folder. False without a card, or
  // when every creation failed.
  bool createMissingDirs() const;
  // Removes p with everything below it; true also when p did not exist. A link
  // at p or below is removed itself, never followed.
  static bool removeDirectory(const path& p);
  // As removeDirectory, for relative below an open folder: no link on the way
  // is followed either (shown names the folder in the log lines).
  static bool removeDirectoryIn(int folder, const path& relative, const path& shown);
  // Copies the tree at source into destination without overwriting files.
  static bool copyDir(const path& source, const path& destination);

  // --- Files. None of these throws.

  // Who may read a file written by writeFile.
  enum class Access {
    Shared,   // 0666 less the process's umask, as any new file
    Private,  // 0600: the file holds passwords
  };

  // Crash-safe write: a stale p.new (a file, or a link planted there) is
  // removed, p.new is created afresh (exclusively, never through a link),
  // written and flushed to disk, renamed over p, then p's folder is flushed.
  // On failure p keeps its previous content and an "Error: " line names p and
  // the system's reason. Two writes of the same target must not run at once.
  static bool writeFile(const path& p, const void* data, std::size_t size,
                        Access access = Access::Shared);
  static bool writeFile(const path& p, const std::vector<uint8_t>& bytes,
                        Access access = Access::Shared);
  static bool writeFile(const path& p, const std::string& text, Access access = Access::Shared);
  // As writeFile, without flushing anything to disk and without a log line: for
  // working copies that are thrown away, which a crash loses anyway. Folders
  // on the way are created. On failure p keeps its previous content.
  static bool writeWorkingFile(const path& p, const void* data, std::size_t size);
  // As writeWorkingFile, for relative below an open folder: the folders on the
  // way are made or opened without following a link (shown names the file in
  // the log line of a failure).
  static bool writeWorkingFileIn(int folder, const path& relative, const void* data,
                                 std::size_t size, const path& shown);
  // Renames source over target and flushes target's folder. Target first.
  static bool moveFile(const path& target, const path& source);
  // True when a file was removed.
  static bool removeFile(const path& p);
  // As removeFile, for relative below an open folder; no link on the way is
  // followed (a link at relative is removed itself). shown names it in the log.
  static bool removeFileIn(int folder, const path& relative, const path& shown);
  // All of data to fd, on through EINTR and short writes; false with errno set (EIO
  // for a write that took nothing).
  static bool writeAll(int fd, const void* data, std::size_t size);

  // Reads the whole file; false (and no bytes) when it cannot be opened or
  // read completely.
  // Only regular files are read (links followed): a FIFO or device there is
  // refused at once instead of blocking the reader.
  static bool readFile(const path& p, std::vector<uint8_t>& bytes);

  enum class ReadResult {
    Read,        // bytes hold the whole file
    Missing,     // nothing at p
    NotRegular,  // a link, FIFO, device, socket or folder at p: left unread
    TooLarge,    // a regular file above maxBytes: left unread
    Failed,      // no permission, or an I/O error
  };
  // For files that the device trusts (settings): p itself must be a regular
  // file, a link at p is not followed, and nothing at p can block the
  // reader. Logs nothing; bytes are empty unless the result is Read.
  static ReadResult readRegularFile(const path& p, std::vector<uint8_t>& bytes,
                                    std::size_t maxBytes);
  // As readFile, relative to an open folder: for many files of one folder. No
  // link on the way is followed, the file's own name included: such a file, and
  // any other that is not a regular file, is left unread (NotRegular).
  static bool readFileIn(int folder, const path& relative, std::vector<uint8_t>& bytes);
  // As readFileIn, a file above maxBytes left unread (TooLarge); logs nothing.
  static ReadResult readFileInUpTo(int folder, const path& relative, std::vector<uint8_t>& bytes,
                                   std::size_t maxBytes);
  // Something of any kind at p itself, a link (also a dangling one) included.
  static bool entryExists(const path& p);

  // --- Listings.

  // Names of the entries of folder itself, in directory order; empty when
  // the folder cannot be opened.
  static std::vector<std::string> listFiles(const std::string& folder);
  // The names of listFiles(folder) that end with extension.
  static std::vector<std::string> listFilesByExtension(const std::string& folder,
                                                       const std::string& extension);
  // Every non-folder below folder, with its full path (links to folders are
  // neither listed nor entered). A folder that is no folder gives itself.
  // Throws filesystem_error like exists().
  static PathList listFiles(const path& folder);
  // The file names alone (no folders) of listFiles(folder) that end with
  // extension; equal names collapse.
  static PathList listFilesByExtension(const path& folder, const std::string& extension);

  // --- Path helpers.

  // p relative to base, compared element by element: /a/b to /a/c/d is ../../b.
  static path relativeTo(const path& p, const path& base);
  // found := the first name whose leading decimal number (none counts as 0)
  // equals number; unchanged when no name matches.
  static void validateProjectNumberInFileList(const std::vector<std::string>& names, int number,
                                              std::string& found);

  // --- Supervisor channel.

  // A named pipe (mode 0600) called name next to the supervisor's
  // configuration file. An existing pipe there is reused; anything else
  // there, or a failed creation, gives an empty text.
  std::string createIPCPipeChannel(const std::string& name) const;
  // Waits up to timeoutMs for fd to become readable and reads up to 32 bytes
  // into buffer (at least 33 bytes; the bytes read are NUL-terminated).
  // Returns the poll result: -1 error (or fd < 0), 0 time-out, 1 readable.
  static int waitForInputOnFileDescriptor(int fd, int timeoutMs, char* buffer);

 private:
  // Written at start-up before the worker threads exist, read-only after.
  static path executablePath;

  EnvRoots m_oRoots;

  // fsyncs the folder that holds p; false (with errno set) when the folder
  // cannot be opened or flushed.
  static bool syncParentFolder(const path& p);
};

namespace jutils {
namespace filesystem {
namespace detail {

// Plain write of one file: truncates p, writes, flushes and fsyncs it.
// False when any step fails (short write, flush, fsync or close); errorText,
// when given, gets a note of the failure appended.
bool writeFile(const boost::filesystem::path& p, const void* data, std::size_t size,
               std::string* errorText);

}  // namespace detail
}  // namespace filesystem
}  // namespace jutils
