// The visualization group on the command thread: the evaluation half's data goes
// to the browser half, and the browser's user images are members of the open
// project in its folder "Visu_Images".

#include <string>
#include <vector>

#include "commands/CommandHandler.h"
#include "project/Q_P_Project.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

// A user image is one file directly in the image folder: a name with a folder
// part, or "." and "..", would reach other members of the project.
bool bIsImageName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

boost::filesystem::path imageMember(const std::string& name) {
  return boost::filesystem::path("Visu_Images") / name;
}

// Ends the message here: it is no request, so nobody waits for an answer.
eTCP_RESULT eConsume(ThreadMsg& t) {
  t.eDir = E_DIR_SINGLE_ENDED;
  return E_TCP_OK;
}

}  // namespace

eTCP_RESULT CommandHandler::eCommandHandler_Visualization(MessagePtr& m) {
  ThreadMsg& t = m->m_stThreadMsg;
  const EnumMsgCmd cmd = t.eMsgCmd;
  switch (cmd) {
    case E_CMD_VISUALIZATION_NODE_DATA:
    case E_CMD_VISUALIZATION_OUTPUT_DATA:
    case E_CMD_VISUALIZATION_DEBUG_INFO:
    case E_CMD_VISUALIZATION_DSP_STARTED:
      // Only the evaluation half fills the browser's page.
      if (m->source() != E_THREAD_DSP_CORE) return E_TCP_WRONG_INTERFACE;
      m_oVisualization.receiveFromDSP(*m, static_cast<unsigned short>(cmd));
      return eConsume(t);
    case E_CMD_VISUALIZATION_SAVE_USER_IMAGE: {
      if (t.eDir != E_DIR_REQUEST) return eConsume(t);
      std::string name;
      header.getAttribute("NEW_IMAGE_NAME", name);
      const size_t offset = std::min(header.size(), m->getDataSize());
      const std::vector<uint8_t> image(m->data().begin() + offset, m->data().end());
      bool bStored = false;
      if (bIsImageName(name)) {
        auto owner = m_oProjectOwner.synchronize();
        Q_P_Project* project = owner->getProject();
        bStored = project != nullptr && project->setFile(imageMember(name), image);
      }
      // A refused store is an error reply, so that nobody takes it for stored.
      if (!bStored) return E_TCP_EXECUTION;
      setStandardReplyHeader(m);
      storeTavoHeader(m, true);
      return E_TCP_OK;
    }
    case E_CMD_VISUALIZATION_GET_USER_IMAGE: {
      if (t.eDir != E_DIR_REQUEST) return eConsume(t);
      std::string name;
      header.getAttribute("IMAGE_NAME", name);
      std::vector<uint8_t> image;
      if (bIsImageName(name)) {
        auto owner = m_oProjectOwner.synchronize();
        Q_P_Project* project = owner->getProject();
        if (project == nullptr || !project->getFile(imageMember(name), image)) image.clear();
      }
      m->setData(image);
      setStandardReplyHeader(m);
      storeTavoHeader(m, false);  // the header in front of the image
      return E_TCP_OK;
    }
    case E_CMD_VISUALIZATION_DELETE_USER_IMAGE: {
      if (t.eDir != E_DIR_SINGLE_ENDED) return E_TCP_UNKNOWN_COMMAND;  // waits for nothing
      std::string name;
      header.getAttribute("IMAGE_NAME", name);
      if (bIsImageName(name)) {
        auto owner = m_oProjectOwner.synchronize();
        if (Q_P_Project* project = owner->getProject()) project->removeFile(imageMember(name));
      }
      return E_TCP_OK;
    }
    default:
      // The evaluation half's requests come from the browser half, never through here.
      return E_TCP_UNKNOWN_COMMAND;
  }
}
