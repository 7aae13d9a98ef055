#pragma once
// Teach-plus recording on the command thread (commands 0x9000 to 0x9008): the
// recorder owns the recording project (apart from the project the command
// handler has open), starts and ends recordings and stores each sample the
// evaluation side sends, giving its credit back. Only the command thread calls
// it, except getDownloadCounter().

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"
#include "project/ProjectLifetimeOwner.h"

class Channel;
class CommandHandlerTeachPlusPlay;
class FileSystem;
class TavoHeader;
namespace WebVisualization {
class VisualizationARMImpl;
}

class CommandHandlerTeachPlusRecord {
 public:
  // Where the recorder's own messages go; the command handler passes its
  // sender, which never blocks on a full inbox.
  using Send = std::function<void(MessagePtr&)>;
  // What the browser half adds to every saved project ("Visualization.xml");
  // the command handler sets it, as the recorder cannot reach the browser half.
  using SaveHook = std::function<void(Q_P_Project&)>;
  // The largest IMAGECOUNT: the evaluation side keeps the count in 16 bits.
  static constexpr int kMaxImageCount = INT16_MAX;

  // The teach-plus folder's "TeachPlus.q_p".
  static std::string defaultTarget(const FileSystem& files);

  // Sets the process-wide recorder. `play`, when given, outlives this: its record
  // removal is the state the recorder reports while it does not record.
  CommandHandlerTeachPlusRecord(const std::shared_ptr<Channel>& channel, Send send,
                                std::string target,
                                const CommandHandlerTeachPlusPlay* play = nullptr);
  CommandHandlerTeachPlusRecord(const CommandHandlerTeachPlusRecord&) = delete;
  CommandHandlerTeachPlusRecord& operator=(const CommandHandlerTeachPlusRecord&) = delete;
  ~CommandHandlerTeachPlusRecord();

  // 0 with the message completed (a request to send on, a reply, or consumed as
  // single-ended), or the code of the error reply.
  int Execute(Message& message, TavoHeader& header,
              WebVisualization::VisualizationARMImpl& visualization);
  int R_StartRequest(Message& message, TavoHeader& header);
  int R_StartReply(Message& message, TavoHeader& header,
                   WebVisualization::VisualizationARMImpl* visualization);
  int R_CancelReply(Message& message, TavoHeader& header);
  // Stores one sample; the bool has no effect. Always 0.
  int R_Save(Message& message, EnumMsgCmd cmd, bool flag);

  // Samples still to come: requested - count, never below 0. Any thread.
  int pending() const;
  void setProjectSaveHook(SaveHook hook) { m_oSaveHook = std::move(hook); }
  bool isRecording() const { return m_oOwner.isOpen(); }
  const std::string& targetPath() const { return target; }

 private:
  void vSendToEvaluation(EnumMsgCmd cmd);
  // Sort, fill the free ids, save and close; the shared state back to none.
  void vComplete(const std::string& device);
  // Saves and closes the open recording, if any; the shared state back to none.
  // A recording that cannot be saved whole leaves no file.
  void vSaveAndEnd();
  // Closes the open recording unsaved and removes its file (a full card); the
  // shared state back to none.
  void vEndUnsaved();

  int32_t index = 0;
  bool limitLatched = false;
  uint32_t latchedLimit = 0;
  std::shared_ptr<Channel> channel;
  std::atomic<int32_t> count{0};      // atomic
  std::atomic<int32_t> requested{0};  // atomic
  const std::string target;
  ProjectLifetimeOwner m_oOwner;  // the recording project
  Send m_oSend;
  const CommandHandlerTeachPlusPlay* const m_poPlay;
  SaveHook m_oSaveHook;
  // Numbers each start: samples of an earlier recording still on their way
  // carry its number and are not stored in the new one.
  uint32_t m_u32Recording = 0;
};

// requested - count of the recorder, 0 when there is none. Any thread.
int getDownloadCounter();
// The recorder's R_Save with the message's own command; 1 when there is none.
int R_SaveFastAction(Message& message);
