#pragma once
// Teach-plus recording on the evaluation side (group 0x9000): the start, which
// saves the tree into the reply, the limit, the cancel, the start confirmation
// and the credit return on the message-agent thread; after each recorded run
// the run engine's SaveToArm hands the run's sample to the command side
// through the teach-plus sender, one credit a sample.

#include <cstdint>
#include <string>
#include <vector>

#include "MessageQueue/TcpResult.h"
#include "runtime/DataTree.h"

class BoundedChannel;
class IData;
class Message;
class TavoHeader;
class cTeachPlusRecord;
struct TeachPlusSaveDspToArmData;

class CommandAgentTeachPlusRecord {
 public:
  // The project save of the evaluation side (Q_P_ProjectDspFunctions::onProjectSave),
  // which lives above this layer; called holding the tree.
  using ProjectSave = void (*)(std::vector<uint8_t>& payload, const std::string& fileName,
                               eTCP_RESULT& result, Message* message);

  // Without a project save every start fails.
  CommandAgentTeachPlusRecord();
  explicit CommandAgentTeachPlusRecord(ProjectSave save);

  // Message agent. A request leaves as a reply, except a header that cannot be
  // read; single-ended messages stay single-ended.
  eTCP_RESULT Execute(Message& message, BoundedChannel& teachPlusSender);
  // Restarts the recording for IMAGECOUNT samples (a start while one runs
  // replaces it) and saves the tree into the reply; without a tree the shared
  // state is reset, so nothing waits for samples that cannot come.
  eTCP_RESULT R_Start(Message& message, TavoHeader& header);
  // Run engine, holding the tree: 0 sent, 2 no credit (the sample is dropped
  // and its id stays free); 0 without a tree.
  int SaveToArm(BoundedChannel& teachPlusSender) REQUIRES(g_RunMutex);
  void saveDataInMsg(IData* root, Message& message, TeachPlusSaveDspToArmData& record)
      REQUIRES(g_RunMutex);

 private:
  // The sample of run n through the sender; false when it had no credit.
  bool bSend(IData* root, int32_t n, BoundedChannel& teachPlusSender) REQUIRES(g_RunMutex);

  // All fields: message agent and run engine, each holding the tree.
  int32_t sampleNumber = 0;  // n of the last recorded run
  int32_t startCount = 0;    // the run count at the start
  cTeachPlusRecord* const record;
  int16_t requested = 0;
  int32_t m_s32LastSentNumber = 0;  // n of the last sample sent, 0 before the first
  uint32_t m_u32Recording = 0;      // the command side's number of this recording
  const ProjectSave m_pfSave;
};
