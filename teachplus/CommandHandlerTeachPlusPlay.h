#pragma once
// Teach-plus playback on the command thread (commands 0x8000 to 0x8006). Playback
// is not built yet: every command answers E_TCP_UNKNOWN_COMMAND.

#include <boost/thread/mutex.hpp>
#include <boost/thread/synchronized_value.hpp>

#include "MessageQueue/TcpResult.h"
#include "project/ProjectLifetimeOwner.h"

class Message;
class TavoHeader;

class CommandHandlerTeachPlusPlay {
 public:
  using GuardedOwner = boost::synchronized_value<ProjectLifetimeOwner, boost::mutex>;

  // Publishes itself as the process-wide play handler.
  explicit CommandHandlerTeachPlusPlay(GuardedOwner& owner);
  CommandHandlerTeachPlusPlay(const CommandHandlerTeachPlusPlay&) = delete;
  CommandHandlerTeachPlusPlay& operator=(const CommandHandlerTeachPlusPlay&) = delete;
  ~CommandHandlerTeachPlusPlay();

  // The process-wide play handler, or null.
  static CommandHandlerTeachPlusPlay* instance();

  eTCP_RESULT Execute(Message& message, TavoHeader& header);

 private:
  GuardedOwner& m_oOwner;
};
