// The OCR font files of the project group: saved from the evaluation side's answer
// into the card's font folder (and on to FTP), loaded from there into the request
// for the evaluation side.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/CommandHandler.h"
#include "commands/ProjectFileSelection.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace {

const char kFontExtension[] = ".q_bf";

bool bIsFontName(const std::string& name) { return name.find(kFontExtension) != std::string::npos; }

}  // namespace

eTCP_RESULT CommandHandler::eSaveFont(MessagePtr& m) {
  const uint32_t id = m->m_stThreadMsg.u32MsgID;
  if (m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
    std::string file;
    if (!FileSystem::isSdCardMounted() || header.getAttribute("FILE", file) != 0 ||
        !bIsFontName(file)) {
      return E_TCP_FILE_WRITE;
    }
    const std::string destination = originText(header, "DESTINATION");
    FileSelection selection;
    if (!bSelect(file, destination, FileSystem::fontsPath(), selection)) return E_TCP_FILE_WRITE;
    const eTCP_RESULT code = eForwardToEvaluation(m);
    if (code == E_TCP_OK) keepPendingAttributes(id, {file, destination});
    return code;
  }
  if (FileSystem::isSdCardMounted() && !FileSystem::current_path(FileSystem::fontsPath())) {
    FileSystem::createMissingDirs();
  }
  std::queue<std::string> kept = takePendingAttributes(id);
  if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  if (kept.size() != 2) return E_TCP_FILE_WRITE;
  const std::string file = kept.front();
  kept.pop();
  FileSelection selection;
  if (!bSelect(file, kept.front(), FileSystem::fontsPath(), selection)) return E_TCP_FILE_WRITE;
  const bool toFtp = selection.origin == FileOrigin::Ftp;
  FtpFolderReset reset{ftp, toFtp};
  eTCP_RESULT code = E_TCP_OK;
  const FileSystem::path folder = toFtp ? FileSystem::fontsPath() : selection.local;
  if (selection.origin == FileOrigin::Invalid || selection.name.empty() ||
      (toFtp && !selection.folder.empty() && !ftp.setWorkingDir(selection.folder)) ||
      !FileSystem::current_path(folder)) {
    code = E_TCP_FILE_WRITE;
  } else if (!FileSystem::writeFile(folder / selection.name, m->data())) {
    code = E_TCP_FILE_WRITE;
  } else {
    // writeFile has synced the file and its folder.
    if (toFtp && !ftp.sendFileToFtp(selection.name, folder.string())) code = E_TCP_FILE_WRITE;
  }
  debugPrintf("eResult: %i", static_cast<int>(code));
  if (code != E_TCP_OK) return code;
  setStandardReplyHeader(m);
  storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eLoadFont(MessagePtr& m) {
  if (m->m_stThreadMsg.eDir != E_DIR_REQUEST) return eStandardAnswer(m);
  std::string file;
  header.getAttribute("FILE", file);
  FileSelection selection;
  if (!bSelect(file, originText(header, "SOURCE"), FileSystem::fontsPath(), selection)) {
    return E_TCP_FILE_READ;
  }
  const bool fromFtp = selection.origin == FileOrigin::Ftp;
  FtpFolderReset reset{ftp, fromFtp};
  const std::vector<std::string> names = listChoices(selection, "", ftp);
  debugPrintf("Project list:");
  for (const std::string& name : names) debugPrintf("%s", name.c_str());
  if (!bIsFontName(selection.name) || !bContains(names, selection.name)) return E_TCP_FILE_READ;
  debugPrintf("Filename found in list");
  if (!FileSystem::current_path(FileSystem::fontsPath())) return E_TCP_FILE_READ;
  FileSystem::path folder = selection.local;
  if (fromFtp) {
    folder = FileSystem::fontsPath();
    if (!ftp.receiveFileFromFtp(selection.name, folder.string())) return E_TCP_FILE_READ;
    ::sync();
  }
  std::vector<uint8_t> font;
  if (!FileSystem::readFile(folder / selection.name, font)) return E_TCP_FILE_READ;
  std::vector<uint8_t>& payload = m->data();
  payload.resize(std::min(payload.size(), header.size()));
  payload.insert(payload.end(), font.begin(), font.end());
  return eForwardToEvaluation(m);
}
