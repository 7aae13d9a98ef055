// The project commands that open, replace, save or fetch the project on the command
// thread: the open document fills the load requests and takes the save and get
// replies apart; the evaluation side (ProjectDspFunctions) does the tree's half.
// A load never leaves the evaluation side without a tree: when no document can be
// opened, an empty project is sent in its place; a content the evaluation side
// refuses leaves the running project, and the document goes back to it; only a
// file it took becomes Last_Loaded_Project.

#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

#include "commands/AnswerChecks.h"
#include "commands/CommandHandler.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/ProjectDspFunctions.h"
#include "commands/ProjectFileSelection.h"
#include "commands/StartupProject.h"
#include "environment/Environment.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/ContainerAdapter.h"
#include "platform/device/DeviceGlobals.h"
#include "platform/idata/HelpersIDataDigitalIO.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

// The project file of the request among `names`: its name, or the one of NUMBER
// when no name was given; only a project that stays in its folder.
bool bChooseProject(const std::vector<std::string>& names, bool byNumber, int number,
                    FileSelection& selection) {
  if (selection.name.empty() && byNumber) {
    FileSystem::validateProjectNumberInFileList(names, number, selection.name);
  }
  if (!Q_P_Project::hasValidProjectExtension(selection.name) || !bStaysInside(selection) ||
      !bContains(names, selection.name)) {
    return false;
  }
  debugPrintf("Filename found in list");
  return true;
}

void vSetReadyFlag(uint8_t value) { Device::globals().u8ReadyFlag.store(value); }

// An archive with at least one member that reads without error, within the
// bounds of a received archive: checked from its headers before anything of it
// is taken.
bool bIsProjectArchive(const ContainerAdapter& in) {
  Archive::Archiver reader(in, 0);
  reader.setBounds(Q_P_Project::receivedBounds);
  const std::vector<std::string> names = reader.list(Archive::NoFilter());
  if (!reader.getErrorMessage().empty()) {
    debugPrintf("Error: received project archive refused: %s", reader.getErrorMessage().c_str());
  }
  return !names.empty() && reader.getErrorMessage().empty();
}

}  // namespace

eTCP_RESULT CommandHandler::eForwardToEvaluation(MessagePtr& m) {
  if (m->destinationsSize() + 2u > ThreadMsg::MAX_DESTINATIONS) return E_TCP_EXECUTION;
  m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
  return E_TCP_OK;
}

bool CommandHandler::bFillLoadRequest(ProjectLifetimeOwner& owner, Message& m) {
  try {
    m_oVisualization.handleProjectLoading();
    if (owner.onProjectLoad(m, m.m_oAttachment, &m_oVisualization, boost::none)) return true;
  } catch (const std::exception& e) {  // std::bad_alloc above all
    debugPrintf("Error: load request cannot be filled: %s", e.what());
  }
  return false;
}

bool CommandHandler::projectLoad(const std::string& file, MessagePtr& m, const std::string& name) {
  const bool teachPlus = isTeachPlusModeActive();
  std::unique_ptr<Q_P_Project> project = ProjectLifetimeOwner::open(file, teachPlus, m_oFiles, name);
  if (!project) return false;
  const std::string opened = project->fileName();
  if (m->m_stThreadMsg.eMsgCmd != E_CMD_PROJECT_INIT_DSP_SE) bStopRunEngine();
  ProjectOwnerLock owner(m_oProjectOwner);
  m_poRetiredProject = owner->adopt(std::move(project));
  if (bFillLoadRequest(*owner, *m)) {
    m_oLoadedNames[m->m_stThreadMsg.u32MsgID] = opened;
    return true;
  }
  // Its content never reaches the evaluation side: not the open project either.
  owner->close();
  return false;
}

// An empty project into the request in place of the one that could not be opened:
// the evaluation side builds its tree and opens the run engine's gate.
bool CommandHandler::bFillWithEmptyProject(MessagePtr& m) {
  ProjectOwnerLock owner(m_oProjectOwner);
  return owner->newNormalProject(m_oDeviceIdentifiers) && bFillLoadRequest(*owner, *m);
}

void CommandHandler::vProjectLoadingFinished(const MessagePtr& m) {
  m_bRetiredDue = true;
  auto named = m_oLoadedNames.find(m->m_stThreadMsg.u32MsgID);
  if (named != m_oLoadedNames.end()) {
    // Only a file the evaluation side took is the one the next start opens.
    if (bIsAnswerOk(m)) vRememberLoadedProject(named->second);
    m_oLoadedNames.erase(named);
  }
  ProjectOwnerLock owner(m_oProjectOwner);
  bool kept = false;
  if (!bIsAnswerOk(m) && m_poRetiredProject) {
    // The evaluation side refused the content and runs the project it had: so
    // does the document, and the refused one goes in its place.
    m_poRetiredProject = owner->adopt(std::move(m_poRetiredProject));
    kept = true;
  }
  if (Q_P_Project* project = owner->getProject()) {
    m_oVisualization.handleProjectLoadingFinished(bIsAnswerOk(m) || kept, *project);
  } else {
    m_oVisualization.handleProjectNew();
  }
}

eTCP_RESULT CommandHandler::eProjectStartup(MessagePtr& m) {
  if (!bIsRequest(m)) {
    // Shown as a failed load, as a start project that the evaluation side
    // could not take is.
    if (m_bStartProjectRefused) setDeviceStateAfterLoad(true, 0);
    vProjectLoadingFinished(m);
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;  // nobody waits for it
    return E_TCP_OK;
  }
  std::string policy, name;
  vGetStartupProjectName(policy, name);
  const FileSystem::path path = m_oFiles.projectsPath() / name;
  bool exists = false;
  if (!name.empty() && bIsStartupProjectName(name)) {
    try {
      exists = FileSystem::exists(path);
    } catch (const std::exception&) {
      exists = false;
    }
  }
  if (!exists) {
    debugPrintf("Start project (%s) doesn't exist.", path.c_str());
  } else {
    debugPrintf("Startup project: policy (%s), project name (%s)", policy.c_str(), name.c_str());
  }
  if (!m_oDeviceIdentifiers.empty()) {
    debugPrintf("Creating a new project based on device identifiers, instead of loading.");
  }
  const bool loaded = m_oDeviceIdentifiers.empty() && exists && projectLoad(name, m);
  m_bStartProjectRefused = m_oDeviceIdentifiers.empty() && exists && !loaded;
  // The same line as a load the evaluation side could not build.
  if (m_bStartProjectRefused) debugPrintf("Failed to create/load IData tree!");
  if (!loaded && !bFillWithEmptyProject(m)) {
    // Not even an empty document: the evaluation side still gets its gate opened.
    vReleaseRunEngine();
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    return E_TCP_OK;
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectLoad(MessagePtr& m) {
  if (!bIsRequest(m)) {
    eTCP_RESULT code = E_TCP_EXECUTION;  // shows the agent's code
    // A refused file leaves the running project, which is ready as it was.
    vSetReadyFlag(1);
    if (bIsAnswerOk(m)) {
      setStandardReplyHeader(m);
      storeTavoHeader(m, true);
      HelpersIDataDigitalIO::vSetOutputReadyPins(Device::isOperationReady());
      code = E_TCP_OK;
    }
    if (!bSettleDownload(*m)) {
      // Not the file the next start opens either: the card still holds the old one.
      m_oLoadedNames.erase(m->m_stThreadMsg.u32MsgID);
      code = E_TCP_FILE_WRITE;
    }
    vProjectLoadingFinished(m);
    return code;
  }
  std::string file;
  header.getAttribute("FILE", file);
  FileSelection selection;
  if (!bSelect(file, originText(header, "SOURCE"), m_oFiles.projectsPath(), selection)) return E_TCP_FILE_READ;
  int number = 0;
  const bool byNumber = header.getAttribute("NUMBER", number) == 0;
  if (selection.origin != FileOrigin::Ftp) {
    const std::vector<std::string> names =
        listChoices(selection, FileSystem::projectSuffix(), nullptr);
    if (!bChooseProject(names, byNumber, number, selection)) return E_TCP_FILE_READ;
    if (!FileSystem::current_path(m_oFiles.projectsPath())) return E_TCP_FILE_READ;
    return eLoadProjectFile(m, (selection.local / selection.name).string());
  }
  // The download lands in the projects folder, whatever the remote folder, beside
  // the card's file of its name, which it replaces only once it has loaded.
  auto fetched = std::make_shared<std::unique_ptr<CardDownload>>();
  auto chosen = std::make_shared<std::string>();
  return eStartFtp(
      m,
      [selection, byNumber, number, chosen, fetched, &files = m_oFiles](myftp& ftp) mutable {
        FtpFolderReset reset{ftp, true};
        const std::vector<std::string> names =
            listChoices(selection, FileSystem::projectSuffix(), &ftp);
        if (!bChooseProject(names, byNumber, number, selection)) return E_TCP_FILE_READ;
        *fetched = std::make_unique<CardDownload>(files.projectsPath(), selection.name);
        if (!ftp.receiveFileFromFtpInto(selection.name, **fetched)) {
          return E_TCP_FILE_READ;
        }
        ::sync();
        *chosen = selection.name;
        return E_TCP_OK;
      },
      [this, chosen, fetched](MessagePtr& back, eTCP_RESULT code) {
        // Owned here from now on: a refused download is gone before the answer.
        std::unique_ptr<CardDownload> download = std::move(*fetched);
        if (code != E_TCP_OK) return code;
        if (!FileSystem::current_path(m_oFiles.projectsPath())) return E_TCP_FILE_READ;
        code = eLoadProjectFile(back, download->path().string(), *chosen);
        if (code == E_TCP_OK) vKeepPendingDownload(*back, std::move(download));
        return code;
      });
}

void CommandHandler::vKeepPendingDownload(const Message& request, std::unique_ptr<CardDownload> download) {
  m_oPendingDownloads[request.m_stThreadMsg.u32MsgID] = std::move(download);
}

bool CommandHandler::bSettleDownload(const Message& answer) {
  auto it = m_oPendingDownloads.find(answer.m_stThreadMsg.u32MsgID);
  if (it == m_oPendingDownloads.end()) return true;
  std::unique_ptr<CardDownload> download = std::move(it->second);
  m_oPendingDownloads.erase(it);
  return answer.m_stThreadMsg.eDir != E_DIR_REPLY_OK || download->accept();
}

eTCP_RESULT CommandHandler::eLoadProjectFile(MessagePtr& m, const std::string& local,
                                             const std::string& name) {
  if (!projectLoad(local, m, name)) {
    // The run engine was stopped for this load: it gets an empty project.
    vReleaseRunEngine();
    return E_TCP_FILE_READ;
  }
  vSetReadyFlag(0);
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectSave(MessagePtr& m) {
  const uint32_t id = m->m_stThreadMsg.u32MsgID;
  if (bIsRequest(m)) {
    std::string file;
    if (!m_oFiles.isSdCardMounted() || header.getAttribute("FILE", file) != 0) {
      return E_TCP_FILE_WRITE;
    }
    if (file.find(".q_p") == std::string::npos && file.find(".q_r") == std::string::npos) {
      return E_TCP_FILE_EXTENSION;
    }
    const std::string destination = originText(header, "DESTINATION");
    // Refused before the evaluation side is asked: nothing is written anywhere.
    FileSelection selection;
    if (!bSelect(file, destination, m_oFiles.projectsPath(), selection) ||
        selection.origin == FileOrigin::Invalid) {
      return E_TCP_FILE_WRITE;
    }
    // Not fetched from the evaluation side only to be turned away afterwards.
    if (selection.origin == FileOrigin::Ftp && bClientFtpBusy()) return E_TCP_DEVICE_BUSY;
    m->setTokenRouting(E_TOKEN_ROUTING_FETCH);
    const eTCP_RESULT code = eForwardToEvaluation(m);
    if (code == E_TCP_OK) keepPendingAttributes(id, {file, destination});
    return code;
  }
  if (!m_oFiles.createMissingDirs()) debugPrintf("SD Card not mounted or other error");
  std::queue<std::string> kept = takePendingAttributes(id);
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  if (kept.size() != 2) return E_TCP_FILE_WRITE;
  const std::string file = kept.front();
  kept.pop();
  FileSelection selection;
  if (!bSelect(file, kept.front(), m_oFiles.projectsPath(), selection)) return E_TCP_FILE_WRITE;
  if (selection.origin == FileOrigin::Invalid || selection.name.empty()) return E_TCP_FILE_WRITE;
  if (selection.origin != FileOrigin::Ftp) {
    debugPrintf("sd_dir: %s", selection.local.c_str());
    const bool saved = bWriteProject(m, (selection.local / selection.name).string());
    return eProjectSaved(m, selection, saved ? E_TCP_OK : E_TCP_FILE_WRITE);
  }
  // An archive for FTP is written in the projects folder.
  const FileSystem::path folder = m_oFiles.projectsPath();
  return eWriteAndUpload(
      m, selection, folder.string(),
      [this, folder, selection](MessagePtr& answer) {
        debugPrintf("sd_dir: %s", folder.c_str());
        return bWriteProject(answer, (folder / selection.name).string());
      },
      [this, selection](MessagePtr& answer, eTCP_RESULT code) {
        return eProjectSaved(answer, selection, code);
      });
}

eTCP_RESULT CommandHandler::eProjectSaved(MessagePtr& m, const FileSelection& selection,
                                          eTCP_RESULT code) {
  debugPrintf("eResult: %i", static_cast<int>(code));
  if (code != E_TCP_OK) return code;
  if (selection.folder.empty()) vRememberLoadedProject(selection.name);
  setStandardReplyHeader(m);
  storeTavoHeader(m, true);
  return E_TCP_OK;
}

// The answer's content into the archive `file`; a content not stored whole is
// never saved.
bool CommandHandler::bWriteProject(MessagePtr& m, const std::string& file) {
  bool saved = false;
  {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (owner->onProjectSave(m->data(), g_oEnvEntry, &m_oVisualization)) {
      if (Q_P_Project* project = owner->getProject()) m_oVisualization.handleProjectSave(*project);
      saved = owner->saveTo(file);
    }
  }
  m_oVisualization.handleProjectSaveFinished(saved);
  return saved;
}

// Get and subtree get: the project archive (or the module's) behind the header.
eTCP_RESULT CommandHandler::eProjectGet(MessagePtr& m) {
  const bool subtree = m->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_GET_SUBTREE;
  if (bIsRequest(m)) {
    std::string path;
    if (subtree && header.getAttribute("PATH", path) != 0) return E_TCP_WRONG_PARAMETER;
    m->setTokenRouting(E_TOKEN_ROUTING_FETCH);
    return eForwardToEvaluation(m);
  }
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (subtree) {
      owner->onProjectGetSubtree(m->data());
    } else {
      owner->onProjectGet(m->data());
    }
  }
  setStandardReplyHeader(m);
  header.setAttribute("DATALEN", static_cast<unsigned>(m->getDataSize()));
  storeTavoHeaderOptimized(header, m);
  return E_TCP_OK;
}

// Set: the archive behind the header becomes the open project. Bytes that are no
// project archive are refused and the project stays as it was.
eTCP_RESULT CommandHandler::eProjectSet(MessagePtr& m) {
  if (!bIsRequest(m)) return eProjectReplaced(m);
  unsigned length = 0;
  if (header.getAttribute("DATALEN", length) != 0 || length == 0) return E_TCP_EXECUTION;
  const size_t start = header.size();
  if (m->getDataSize() < start || m->getDataSize() - start < length) return E_TCP_EXECUTION;
  // Read where it arrived: a project may be 64 MiB.
  const ByteView archive(m->data().data() + start, length);
  if (!bIsProjectArchive(archive)) {
    debugPrintf("Error: project set with %u bytes that are no project archive", length);
    return E_TCP_EXECUTION;
  }
  // Opened before the owner is locked: its extraction is the longest part.
  std::unique_ptr<Q_P_Project> project = ProjectLifetimeOwner::open(archive, isTeachPlusModeActive());
  if (!project) return E_TCP_EXECUTION;
  {
    ProjectOwnerLock owner(m_oProjectOwner);
    m_poRetiredProject = owner->adopt(std::move(project));
    if (!bFillLoadRequest(*owner, *m)) {
      // The evaluation side keeps its tree: the document stays the one it was.
      owner->adopt(std::move(m_poRetiredProject));
      return E_TCP_EXECUTION;
    }
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectClear(MessagePtr& m) {
  if (!bIsRequest(m)) return eProjectReplaced(m);
  {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (!owner->newNormalProject() || !bFillLoadRequest(*owner, *m)) return E_TCP_EXECUTION;
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eProjectCreateDefaultTree(MessagePtr& m) {
  if (!bIsRequest(m)) {
    const eTCP_RESULT code = eStandardAnswer(m);
    m_oVisualization.handleProjectNew();
    return code;
  }
  boost::optional<int> type;
  boost::optional<std::string> fileName;
  int number = 0;
  std::string text;
  if (header.getAttribute("PROJECT_TYPE", number) == 0) type = number;
  if (header.getAttribute("FILENAME", text) == 0) fileName = text;
  {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (!owner->newNormalProject(type, fileName) || !bFillLoadRequest(*owner, *m)) return E_TCP_EXECUTION;
  }
  return eForwardToEvaluation(m);
}

// A project change by number, from the request API: a binary request with the
// number in its parameter. Refusals go back as errors without text.
eTCP_RESULT CommandHandler::eProjectLoadByNumber(MessagePtr& m) {
  if (!bIsRequest(m)) {
    vSetReadyFlag(1);
    vProjectLoadingFinished(m);
    return E_TCP_OK;  // the answer goes on unchanged
  }
  const uint32_t number = m->m_stThreadMsg.u32MsgParam;
  std::string file;
  if (number <= 254) {
    const std::vector<std::string> projects =
        FileSystem::listFilesByExtension(m_oFiles.projectsPath().string(),
                                         FileSystem::projectSuffix());
    FileSystem::validateProjectNumberInFileList(projects, static_cast<int>(number), file);
  }
  if (file.empty()) {
    m->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
    return E_TCP_OK;
  }
  debugPrintf("Internal project change command; file to load: %s", file.c_str());
  if (!projectLoad(file, m)) {
    vReleaseRunEngine();
    m->m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
    return E_TCP_OK;
  }
  vSetReadyFlag(0);
  return eForwardToEvaluation(m);
}

// The answer of a set or clear: a standard reply, and the browser half learns of
// the project either way.
eTCP_RESULT CommandHandler::eProjectReplaced(MessagePtr& m) {
  const eTCP_RESULT code = eStandardAnswer(m);
  vProjectLoadingFinished(m);
  return code;
}

eTCP_RESULT CommandHandler::eStandardAnswer(MessagePtr& m) {
  if (!bIsAnswerOk(m)) return E_TCP_EXECUTION;
  setStandardReplyHeader(m);
  storeTavoHeader(m, true);
  return E_TCP_OK;
}
