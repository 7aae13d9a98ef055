#include "visualization/VisualizationDSPImpl.h"

#include "MessageQueue/Message.h"

namespace WebVisualization {

VisualizationDSPImpl::VisualizationDSPImpl(std::shared_ptr<Channel> evaluationChannel)
    : m_poEvaluationChannel(std::move(evaluationChannel)) {}

void VisualizationDSPImpl::nodesListsUpdateRequiered() { m_bUpdateLists.store(true); }

void VisualizationDSPImpl::receiveFromARM(Message& message, uint16_t) {
  // Nothing is subscribed yet: the request is consumed, never bounced back.
  message.m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
}

void VisualizationDSPImpl::tick(IData*) {
  m_bUpdateLists.store(false);
  m_u64Ticks.fetch_add(1);
}

}  // namespace WebVisualization
