#pragma once
// Which file a project or font command names, and where it is looked for: the
// request's FILE split into folder and name, its SOURCE (or DESTINATION), and the
// names found there. Names come from clients, so a FILE that is absolute or holds
// a ".." element is refused before any folder is touched: nothing outside the
// base folder is ever listed, read, written or removed.

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class TavoHeader;
class myftp;

enum class FileOrigin {
  Card,     // SOURCE absent or "SD"
  Ftp,
  Invalid,  // any other value, or present but empty
};

struct FileSelection {
  std::string name;    // the part after the last '/'
  std::string folder;  // the part before it; empty without one
  bool absolute = false;  // FILE began with '/'
  FileOrigin origin = FileOrigin::Card;
  boost::filesystem::path local;  // base folder, joined with `folder` when there is one
};

// FILE split at its last '/' (one that ends FILE splits nothing). Logs "file: %s"
// and "path: %s".
FileSelection splitFileName(const std::string& file);

// The attribute's value; absent: empty, present but empty: "invalid".
std::string originText(const TavoHeader& header, const char* attribute);
// "FTP"; "SD" or empty: the card; anything else: Invalid.
FileOrigin originOf(const std::string& text);

// False for a FILE that would leave the base folder: absolute, or with an empty,
// "." or ".." element in its folder, or a name that is "." or "..". An empty
// name passes: each command has its own answer for it.
bool bStaysInside(const FileSelection& selection);

// Fills origin (from `originText`) and local. False (nothing touched) when the
// name would leave `base`.
bool bSelect(const std::string& file, const std::string& origin,
             const boost::filesystem::path& base, FileSelection& selection);

// The names to choose from: for the card the entries of `local` (with
// `extension` only those whose name ends with it, so "a.q_p.bak" is no project),
// for FTP the remote folder's after changing to `folder` (none without a
// session). Invalid: none.
std::vector<std::string> listChoices(const FileSelection& selection, const std::string& extension,
                                     myftp* ftp);

bool bContains(const std::vector<std::string>& names, const std::string& name);

// The FTP session's folder goes back to the root when a transfer that used it
// ends, however it ends. A session that is not logged on has no folder to set
// back: another logon would only double the wait for a silent server.
struct FtpFolderReset {
  myftp& ftp;
  bool used;
  ~FtpFolderReset();
};
