/*
 * Turns the file and origin texts of a request into a FileSelection and finds the names it can
 * choose from. bSelect splits the text, classifies the origin and checks the path, and only then
 * sets the local folder. listChoices relies on that folder and does no check of its own, so it
 * must follow a successful bSelect; bContains then looks for the wanted name in its list.
 */
#include "commands/ProjectFileSelection.h"

#include <algorithm>

#include <boost/algorithm/string/predicate.hpp>

#include "commands/FtpSession.h"
#include "platform/tavo/TavoHeader.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

FileSelection splitFileName(const std::string& file) {
  FileSelection selection;
  // Kept separately because the split loses it: "/a.q_p" and "a.q_p" both give an empty folder and
  // the name "a.q_p".
  selection.absolute = !file.empty() && file.front() == '/';
  const size_t slash = file.rfind('/');
  // For "a/b/c.q_p" the last slash is at 3, giving folder "a/b" and name "c.q_p". For "a/" nothing
  // follows the slash, so the name stays "a/" and the folder empty.
  if (slash != std::string::npos && slash + 1 < file.size()) {
    selection.name = file.substr(slash + 1);
    selection.folder = file.substr(0, slash);
  } else {
    selection.name = file;
  }
  debugPrintf("file: %s", selection.name.c_str());
  debugPrintf("path: %s", selection.folder.c_str());
  return selection;
}

std::string originText(const TavoHeader& header, const char* attribute) {
  std::string value;
  if (header.getAttribute(attribute, value) != 0) return std::string();
  // The substitute text makes originOf answer Invalid; an empty text would count as the card,
  // which is meant for an absent attribute.
  return value.empty() ? std::string("invalid") : value;
}

// The comparison is exact, so "ftp" or "sd" in lower case is Invalid.
FileOrigin originOf(const std::string& text) {
  if (text == "FTP") return FileOrigin::Ftp;
  if (text.empty() || text == "SD") return FileOrigin::Card;
  return FileOrigin::Invalid;
}

bool bStaysInside(const FileSelection& selection) {
  // An empty name stays inside; the commands refuse it on their own terms.
  if (selection.absolute || !(selection.name.empty() || FileSystem::isPlainFileName(selection.name))) {
    return false;
  }
  if (selection.folder.empty()) return true;
  size_t start = 0;
  // The bound includes size() so that an empty last element is checked too. "a//x" has the folder
  // "a/": after "a", start is 2, equal to the size, and the empty element found there is refused.
  while (start <= selection.folder.size()) {
    const size_t end = std::min(selection.folder.find('/', start), selection.folder.size());
    if (!FileSystem::isPlainFileName(selection.folder.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool bSelect(const std::string& file, const std::string& origin, const fs::path& base,
             FileSelection& selection) {
  // Replaces the whole selection, so after a refusal local is empty and holds nothing from an
  // earlier call. An Invalid origin is not refused here; it merely yields no names later.
  selection = splitFileName(file);
  selection.origin = originOf(origin);
  if (!bStaysInside(selection)) {
    debugPrintf("Error: file name (%s) leaves its folder; refused", file.c_str());
    return false;
  }
  selection.local = selection.folder.empty() ? base : base / selection.folder;
  if (selection.origin == FileOrigin::Card) debugPrintf("sd_dir: %s", selection.local.c_str());
  return true;
}

std::vector<std::string> listChoices(const FileSelection& selection, const std::string& extension,
                                     myftp* ftp) {
  std::vector<std::string> names;
  switch (selection.origin) {
    case FileOrigin::Ftp:
      if (!ftp) return names;
      // When the folder cannot be entered the list stays empty, since the session would otherwise
      // list the folder it happens to be in.
      if (!selection.folder.empty() && !ftp->setWorkingDir(selection.folder)) return names;
      ftp->receiveFileListFromFtp(names);
      return names;
    case FileOrigin::Card:
      for (std::string& name : FileSystem::listFiles(selection.local.string())) {
        // Upper and lower case count as equal here: "A.Q_P" passes for ".q_p". The FTP list above
        // is not filtered by extension.
        if (extension.empty() || boost::iends_with(name, extension)) names.push_back(name);
      }
      return names;
    case FileOrigin::Invalid:
      return names;
  }
  return names;
}

bool bContains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

FtpFolderReset::~FtpFolderReset() {
  if (used && ftp.isConnected()) ftp.setWorkingDir("/");
}
