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

// Prints the whole list before checking, so the log shows the choices for a refused name too. A
// name passes only if it carries the font extension and is in the list.
bool bChooseFont(const std::vector<std::string>& names, const std::string& name) {
  debugPrintf("Project list:");
  for (const std::string& listed : names) debugPrintf("%s", listed.c_str());
  if (!bIsFontName(name) || !bContains(names, name)) return false;
  debugPrintf("Filename found in list");
  return true;
}

}  // namespace

// Runs twice for one save: the request is checked and forwarded, then the evaluation side's answer
// comes back through here with the font as its payload. The message ID ties the two passes
// together.
eTCP_RESULT CommandHandler::eSaveFont(MessagePtr& m) {
  const uint32_t id = m->m_stThreadMsg.u32MsgID;
  if (m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
    std::string file;
    if (!m_oFiles.isSdCardMounted() || header.getAttribute("FILE", file) != 0 ||
        !bIsFontName(file)) {
      return E_TCP_FILE_WRITE;
    }
    const std::string destination = originText(header, "DESTINATION");
    FileSelection selection;
    // This selection is dropped and built again from the kept attributes when the answer comes;
    // here it only refuses a bad target before the evaluation side is asked.
    if (!bSelect(file, destination, m_oFiles.fontsPath(), selection)) return E_TCP_FILE_WRITE;
    const eTCP_RESULT code = eForwardToEvaluation(m);
    // Kept only once forwarding worked, so a refused request leaves no entry. The answer reads
    // them in this order: file, then destination.
    if (code == E_TCP_OK) keepPendingAttributes(id, {file, destination});
    return code;
  }
  if (m_oFiles.isSdCardMounted() && !FileSystem::current_path(m_oFiles.fontsPath())) {
    m_oFiles.createMissingDirs();
  }
  // Taken out before the direction is checked, so an error answer clears its entry as well.
  std::queue<std::string> kept = takePendingAttributes(id);
  if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
  if (kept.size() != 2) return E_TCP_FILE_WRITE;
  const std::string file = kept.front();
  kept.pop();
  FileSelection selection;
  if (!bSelect(file, kept.front(), m_oFiles.fontsPath(), selection)) return E_TCP_FILE_WRITE;
  if (selection.origin == FileOrigin::Invalid || selection.name.empty()) return E_TCP_FILE_WRITE;
  // Shared by both ways of saving: called directly for a local file, handed to eWriteAndUpload for
  // FTP. A failure code passes through with no reply header stored.
  auto done = [this](MessagePtr& answer, eTCP_RESULT code) {
    debugPrintf("eResult: %i", static_cast<int>(code));
    if (code != E_TCP_OK) return code;
    setStandardReplyHeader(answer);
    storeTavoHeader(answer, true);
    return E_TCP_OK;
  };
  const bool toFtp = selection.origin == FileOrigin::Ftp;
  const FileSystem::path folder = toFtp ? m_oFiles.fontsPath() : selection.local;
  // writeFile syncs the file and its folder.
  auto write = [folder, name = selection.name](MessagePtr& answer) {
    return FileSystem::current_path(folder) && FileSystem::writeFile(folder / name, answer->data());
  };
  if (!toFtp) return done(m, write(m) ? E_TCP_OK : E_TCP_FILE_WRITE);
  return eWriteAndUpload(m, selection, folder.string(), write, done);
}

eTCP_RESULT CommandHandler::eLoadFont(MessagePtr& m) {
  // A font loaded from the card has no pending download, so settling it succeeds at once. After an
  // error answer the download is dropped without being accepted, and eStandardAnswer returns the
  // execution error.
  if (m->m_stThreadMsg.eDir != E_DIR_REQUEST) {
    if (!bSettleDownload(*m)) return E_TCP_FILE_WRITE;
    return eStandardAnswer(m);
  }
  std::string file;
  header.getAttribute("FILE", file);
  FileSelection selection;
  if (!bSelect(file, originText(header, "SOURCE"), m_oFiles.fontsPath(), selection)) {
    return E_TCP_FILE_READ;
  }
  if (selection.origin != FileOrigin::Ftp) {
    if (!bChooseFont(listChoices(selection, "", nullptr), selection.name)) return E_TCP_FILE_READ;
    if (!FileSystem::current_path(m_oFiles.fontsPath())) return E_TCP_FILE_READ;
    return eForwardFont(m, selection.local / selection.name, header.size());
  }
  // Beside the card's font of its name, which it replaces once the evaluation side took it.
  auto fetched = std::make_shared<std::unique_ptr<CardDownload>>();
  return eStartFtp(
      m,
      [selection, fetched, &files = m_oFiles](myftp& ftp) {
        FtpFolderReset reset{ftp, true};
        if (!bChooseFont(listChoices(selection, "", &ftp), selection.name)) return E_TCP_FILE_READ;
        *fetched = std::make_unique<CardDownload>(files.fontsPath(), selection.name);
        if (!ftp.receiveFileFromFtpInto(selection.name, **fetched)) {
          return E_TCP_FILE_READ;
        }
        ::sync();
        return E_TCP_OK;
      },
      [this, fetched, headerSize = header.size()](MessagePtr& back, eTCP_RESULT code) {
        // Moved into a local, so each early return below destroys the download. Only a forwarded
        // request hands it on, for bSettleDownload to find by message ID.
        std::unique_ptr<CardDownload> download = std::move(*fetched);
        if (code != E_TCP_OK) return code;
        if (!FileSystem::current_path(m_oFiles.fontsPath())) return E_TCP_FILE_READ;
        code = eForwardFont(back, download->path(), headerSize);
        if (code == E_TCP_OK) vKeepPendingDownload(*back, std::move(download));
        return code;
      });
}

eTCP_RESULT CommandHandler::eForwardFont(MessagePtr& m, const FileSystem::path& file,
                                         size_t headerSize) {
  std::vector<uint8_t> font;
  // Read before the payload is touched: a failed read leaves the request as it was.
  if (!FileSystem::readFile(file, font)) return E_TCP_FILE_READ;
  // The request's header stays in front of the font.
  std::vector<uint8_t>& payload = m->data();
  // With an 80-byte header, a 120-byte payload is cut to 80 and a 1000-byte font makes it 1080.
  // The minimum keeps a payload shorter than the header from being padded with zeros.
  payload.resize(std::min(payload.size(), headerSize));
  payload.insert(payload.end(), font.begin(), font.end());
  return eForwardToEvaluation(m);
}
