// The firmware update: the archive named by FILE comes from the FTP server or a
// folder below the device folder into the device folder, with its signature
// `<archive>.sig` from the same source. Only an archive whose signature verifies
// against the device's firmware key stays; the process then ends for a reboot
// that installs it. Anything else answers "Tavo Error on File Read" and leaves
// no archive behind; a download refused leaves the device folder's files of its
// names as they were.

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

#include "commands/CardDownload.h"
#include "commands/DeviceCommands.h"
#include "commands/FirmwareSignature.h"
#include "commands/FtpSession.h"
#include "environment/EnvLockGuard.h"
#include "runtime/ProcessClose.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

// A folder of a request stays below its base: relative, without "..".
bool bStaysBelow(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return false;
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    if (folder.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return folder.find('\0') == std::string::npos;
}

bool bCopyInto(const fs::path& from, const fs::path& to) {
  boost::system::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) debugPrintf("Error: cannot copy %s: %s", from.c_str(), ec.message().c_str());
  return !ec;
}

struct Request {
  std::string name;    // the archive's file name
  std::string folder;  // below the source's base, may be empty
  std::string source;  // "FTP", "SD", "" or anything else
};

Request readRequest(TavoHeader& header) {
  Request r;
  std::string file;
  header.getAttribute("FILE", file);
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash + 1 < file.size()) {
    r.name = file.substr(slash + 1);
    r.folder = file.substr(0, slash);
  } else {
    r.name = file;
  }
  debugPrintf("file: %s", r.name.c_str());
  debugPrintf("path: %s", r.folder.c_str());
  if (header.getAttribute("SOURCE", r.source) == TavoHeader::kFound && r.source.empty()) {
    r.source = "invalid";
  }
  return r;
}

// Whether `name` is an archive in `list`; the list is logged.
bool bListed(const std::vector<std::string>& list, const std::string& name) {
  debugPrintf("File list:");
  for (const std::string& listed : list) debugPrintf("%s", listed.c_str());
  if (name.find(".tgz") == std::string::npos) return false;
  if (std::find(list.begin(), list.end(), name) == list.end()) return false;
  debugPrintf("Filename found in list");
  return true;
}

// What a copy from the card leaves: `found`, the archive was in the list, so what
// the device folder holds under its name is the requested one, complete or not.
struct Fetched {
  bool found = false;
  bool ok = false;
};

// What a fetch from the FTP server leaves: archive and signature beside the
// device folder's files of their names, which they replace only once verified.
struct Downloads {
  bool found = false;
  bool ok = false;
  std::unique_ptr<CardDownload> archive;
  std::unique_ptr<CardDownload> signature;
};

// Back to the top for the next transfer; a session that never got there has
// nothing to undo (and another logon attempt would only double the wait).
Downloads fetchFromFtp(myftp& ftp, const Request& r, const fs::path& root) {
  Downloads d;
  std::vector<std::string> list;
  bool moved = false;
  if (!r.folder.empty()) {
    if (!ftp.setWorkingDir(r.folder)) return d;
    moved = true;
  }
  ftp.receiveFileListFromFtp(list);
  d.found = bListed(list, r.name);
  if (d.found) {
    d.archive = std::make_unique<CardDownload>(root, r.name);
    d.signature = std::make_unique<CardDownload>(root, r.name + ".sig");
    d.ok = ftp.receiveFileFromFtpInto(r.name, *d.archive) &&
           ftp.receiveFileFromFtpInto(r.name + ".sig", *d.signature);
    sync();
  }
  if (moved) ftp.setWorkingDir("/");
  return d;
}

// The same from a folder below the device folder ("SD" or no source).
Fetched fetchFromCard(const Request& r, const fs::path& root) {
  Fetched f;
  std::vector<std::string> list;
  fs::path sourceDir = root;
  if (r.source.empty() || r.source == "SD") {
    if (!r.folder.empty()) sourceDir /= r.folder;
    debugPrintf("sd_dir: %s", sourceDir.c_str());
    list = FileSystem::listFiles(sourceDir.string());
  }
  f.found = bListed(list, r.name);
  if (!f.found) return f;
  const std::string signature = r.name + ".sig";
  f.ok = sourceDir == root || (bCopyInto(sourceDir / r.name, root / r.name) &&
                               bCopyInto(sourceDir / signature, root / signature));
  sync();
  return f;
}

bool bVerified(const fs::path& archive, const fs::path& signature) {
  std::string key;
  {
    EnvLockGuard lock(g_oEnvEntry);
    key = g_oEnvEntry.getValueByName("fw-pubkey");
  }
  const FirmwareSignature result = eCheckFirmwareSignature(archive.string(), signature.string(), key);
  if (result == FirmwareSignature::Valid) return true;
  debugPrintf("Error: firmware archive refused: %s", toString(result));
  return false;
}

// Nothing unverified stays where the next start would install it.
void vRemovePair(const fs::path& archive) {
  FileSystem::removeFile(archive);
  FileSystem::removeFile(archive.string() + ".sig");
  sync();
}

// The process ends for the reboot that installs the verified archive.
eTCP_RESULT eInstalled(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  h.storeTavoHeader(m, true);
  requestProcessClose("Info: Doing a firmware update.", true);
  return E_TCP_OK;
}

// Verifies what the copy brought; only a verified archive stays.
eTCP_RESULT eInstall(CommandHandler& h, MessagePtr& m, const fs::path& archive, Fetched f) {
  const bool ok = f.ok && bVerified(archive, archive.string() + ".sig");
  if (!ok && f.found) vRemovePair(archive);
  if (!ok) return E_TCP_FILE_READ;
  return eInstalled(h, m);
}

// A verified pair of downloads replaces the device folder's; the others go with `d`.
eTCP_RESULT eInstallDownloads(CommandHandler& h, MessagePtr& m, Downloads d) {
  if (!d.ok || !bVerified(d.archive->path(), d.signature->path())) return E_TCP_FILE_READ;
  if (!d.signature->accept() || !d.archive->accept()) {
    vRemovePair(d.archive->target());  // a pair half replaced is no verified one
    return E_TCP_FILE_READ;
  }
  return eInstalled(h, m);
}

}  // namespace

eTCP_RESULT commandrow::eFirmwareUpdate(CommandHandler& h, MessagePtr& m) {
  const Request r = readRequest(h.header);
  if (!FileSystem::isPlainFileName(r.name) || !bStaysBelow(r.folder)) {
    debugPrintf("Error: firmware file outside its folder refused");
    return E_TCP_FILE_READ;
  }
  const fs::path root = h.files().localRootPath();
  const fs::path archive = root / r.name;
  if (r.source != "FTP") return eInstall(h, m, archive, fetchFromCard(r, root));
  auto fetched = std::make_shared<Downloads>();
  return h.eStartFtp(
      m,
      [r, root, fetched](myftp& ftp) {
        *fetched = fetchFromFtp(ftp, r, root);
        return E_TCP_OK;
      },
      [&h, fetched](MessagePtr& back, eTCP_RESULT) {
        return eInstallDownloads(h, back, std::move(*fetched));
      });
}
