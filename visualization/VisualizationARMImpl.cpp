#include "visualization/VisualizationARMImpl.h"

#include "MessageQueue/Message.h"
#include "utils/Debug.h"
#include "utils/Mutex.h"

namespace WebVisualization {

VisualizationARMImpl::VisualizationARMImpl(std::shared_ptr<Channel> commandChannel)
    : m_poCommandChannel(std::move(commandChannel)) {}

void VisualizationARMImpl::handleProjectLoadingFinished(bool, Q_P_Project&) { resetPageState(); }

void VisualizationARMImpl::handleProjectNew() { resetPageState(); }

void VisualizationARMImpl::receiveFromDSP(const Message& message, unsigned short command) {
  switch (command) {
    case E_CMD_VISUALIZATION_NODE_DATA:
    case E_CMD_VISUALIZATION_OUTPUT_DATA:
    case E_CMD_VISUALIZATION_DEBUG_INFO:
    case E_CMD_VISUALIZATION_DSP_STARTED: {
      MutexLock lock(m_oMutex);
      m_oData[command] = message.data();
      return;
    }
    default:
      debugPrintf("Warning: Visualization: unexpected command (0x%04X) from the evaluation side",
                  static_cast<unsigned>(command));
  }
}

std::vector<uint8_t> VisualizationARMImpl::lastData(unsigned short command) const {
  MutexLock lock(m_oMutex);
  auto it = m_oData.find(command);
  return it == m_oData.end() ? std::vector<uint8_t>() : it->second;
}

unsigned VisualizationARMImpl::resets() const {
  MutexLock lock(m_oMutex);
  return m_u32Resets;
}

void VisualizationARMImpl::resetPageState() {
  MutexLock lock(m_oMutex);
  m_oData.clear();
  ++m_u32Resets;
}

}  // namespace WebVisualization
