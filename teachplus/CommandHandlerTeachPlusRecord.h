#pragma once
// Teach-plus recording on the command thread (commands 0x9000 to 0x9006).
// Recording is not built yet: every command answers E_TCP_UNKNOWN_COMMAND.

#include <memory>
#include <utility>

#include "MessageQueue/TcpResult.h"
#include "project/ProjectLifetimeOwner.h"

class Channel;
class Message;
class TavoHeader;
namespace WebVisualization {
class VisualizationARMImpl;
}

class CommandHandlerTeachPlusRecord {
 public:
  // `channel`: the command channel, for the recorder's own messages.
  explicit CommandHandlerTeachPlusRecord(std::shared_ptr<Channel> channel)
      : m_poChannel(std::move(channel)) {}
  CommandHandlerTeachPlusRecord(const CommandHandlerTeachPlusRecord&) = delete;
  CommandHandlerTeachPlusRecord& operator=(const CommandHandlerTeachPlusRecord&) = delete;

  eTCP_RESULT Execute(Message& /*message*/, TavoHeader& /*header*/,
                      WebVisualization::VisualizationARMImpl& /*visualization*/) {
    return E_TCP_UNKNOWN_COMMAND;
  }

 private:
  std::shared_ptr<Channel> m_poChannel;
  ProjectLifetimeOwner m_oRecording;  // the recording project, only on this thread
};
