#include "teachplus/CommandHandlerTeachPlusRecord.h"

CommandHandlerTeachPlusRecord::CommandHandlerTeachPlusRecord(std::shared_ptr<Channel> channel)
    : m_poChannel(std::move(channel)) {}

eTCP_RESULT CommandHandlerTeachPlusRecord::Execute(Message&, TavoHeader&,
                                                   WebVisualization::VisualizationARMImpl&) {
  return E_TCP_UNKNOWN_COMMAND;
}
