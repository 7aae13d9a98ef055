#pragma once
// Teach-plus playback on the command thread (commands 0x8000 to 0x8006): the
// record-file commands work on the open project under the owner's mutex; the run
// commands (arm and run, stop, load image) go to the evaluation side with a
// RunFastData payload and are answered when they come back.

#include "project/GuardedProjectOwner.h"

#include <memory>
#include <vector>

#include "MessageQueue/TcpResult.h"
#include "project/ProjectLifetimeOwner.h"
#include "project/TeachPlusFilter.h"
#include "teachplus/RemoveRecordAsyncTask.h"

class Message;
class TavoHeader;

class CommandHandlerTeachPlusPlay {
 public:
  explicit CommandHandlerTeachPlusPlay(GuardedProjectOwner& owner);
  CommandHandlerTeachPlusPlay(const CommandHandlerTeachPlusPlay&) = delete;
  CommandHandlerTeachPlusPlay& operator=(const CommandHandlerTeachPlusPlay&) = delete;
  ~CommandHandlerTeachPlusPlay();

  eTCP_RESULT Execute(Message& message, TavoHeader& header);

  // The open project's chunk settings, one entry per record of the first
  // device; empty without a project. Takes the owner's mutex.
  std::vector<TeachPlusFilter::ChunkData> GetChunkData();

  // The last removal task, or null.
  const RemoveRecordAsyncTask* removal() const { return m_poRemoval.get(); }

 private:
  // Arm and run, load image and stop on their way out / back.
  eTCP_RESULT RunRequest(Message& message, TavoHeader& header);
  eTCP_RESULT RunReply(Message& message, TavoHeader& header);
  eTCP_RESULT GetFile(Message& message, TavoHeader& header);
  eTCP_RESULT SendFile(Message& message, TavoHeader& header);
  eTCP_RESULT InsertFile(Message& message, TavoHeader& header);
  eTCP_RESULT RemoveFile(Message& message, TavoHeader& header);

  GuardedProjectOwner& m_oOwner;
  std::unique_ptr<RemoveRecordAsyncTask> m_poRemoval;  // command thread only
};
