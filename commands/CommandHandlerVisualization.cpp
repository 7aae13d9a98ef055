// The visualization group on the command thread: the browser half's requests to
// the evaluation half, the evaluation half's data for the browser half, and the
// user images, which are files of the open project under "Visu_Images". An image
// name comes from a client: it must be one plain file name, so no file outside
// that folder of the project can be written, read or removed.

#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "commands/CommandHandler.h"
#include "commands/UserImageBounds.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

const boost::filesystem::path kUserImages = "Visu_Images";

std::string imageName(const TavoHeader& header, const char* attribute) {
  std::string name;
  header.getAttribute(attribute, name);
  return name;
}

}  // namespace

eTCP_RESULT CommandHandler::eVisualizationRequest(MessagePtr& m) {
  // The evaluation half answers from the run engine's cycle, not with this
  // message: once it is back it ends here instead of going round again.
  if (m->previousDestination() == E_THREAD_DSP_CORE) {
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    return E_TCP_OK;
  }
  return eForwardToEvaluation(m);
}

eTCP_RESULT CommandHandler::eVisualizationData(MessagePtr& m) {
  ThreadMsg& t = m->m_stThreadMsg;
  // Only the evaluation half fills the browser's page.
  if (m->source() != E_THREAD_DSP_CORE) return E_TCP_WRONG_INTERFACE;
  m_oVisualization.receiveFromDSP(*m, static_cast<unsigned short>(t.eMsgCmd));
  t.eDir = E_DIR_SINGLE_ENDED;
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eSaveUserImage(MessagePtr& m) {
  ThreadMsg& t = m->m_stThreadMsg;
  if (t.eDir != E_DIR_REQUEST) return E_TCP_OK;
  const std::string name = imageName(header, "NEW_IMAGE_NAME");
  const size_t start = std::min(header.size(), m->getDataSize());
  const std::vector<uint8_t> image(m->data().begin() + start, m->data().end());
  bool stored = false;
  std::string why;
  if (FileSystem::isPlainFileName(name)) {
    ProjectOwnerLock owner(m_oProjectOwner);
    Q_P_Project* project = owner->getProject();
    if (project != nullptr && UserImageBounds::bFits(*project, kUserImages, name, image.size(), why)) {
      stored = project->setFile(kUserImages / name, image);
    }
  }
  if (!why.empty()) {
    debugPrintf("Error: user image (%s) refused: %s", name.c_str(), why.c_str());
    return E_TCP_FILE_WRITE;
  }
  setStandardReplyHeader(m);
  if (!stored) {
    // Refused without a text, and the request API sees the error too.
    header.setDirection(E_DIR_REPLY_ERROR);
    t.eDir = E_DIR_REPLY_ERROR;
  }
  storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eGetUserImage(MessagePtr& m) {
  if (m->m_stThreadMsg.eDir != E_DIR_REQUEST) return E_TCP_OK;
  const std::string name = imageName(header, "IMAGE_NAME");
  m->clearData();
  setStandardReplyHeader(m);
  std::vector<uint8_t> image;
  if (FileSystem::isPlainFileName(name)) {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (Q_P_Project* project = owner->getProject()) project->getFile(kUserImages / name, image);
  }
  m->data() = std::move(image);
  storeTavoHeader(m, false);
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eDeleteUserImage(MessagePtr& m) {
  if (m->m_stThreadMsg.eDir != E_DIR_SINGLE_ENDED) return E_TCP_OK;
  const std::string name = imageName(header, "IMAGE_NAME");
  if (FileSystem::isPlainFileName(name)) {
    ProjectOwnerLock owner(m_oProjectOwner);
    if (Q_P_Project* project = owner->getProject()) project->removeFile(kUserImages / name);
  }
  return E_TCP_OK;
}
