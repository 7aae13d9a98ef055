/*
 * Numbers recorded runs and sends each one as a sample to the command thread. Execute and R_Start
 * change the shared record state from messages, while SaveToArm advances it from runs, so both
 * paths meet in `record`, startCount and m_s32LastSentNumber. R_Start has to come before
 * SaveToArm, because a sample's number is the distance from startCount. A sample leaves only
 * against a credit, and the returned credit comes back through Execute.
 */
#include "teachplus/CommandAgentTeachPlusRecord.h"

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Message.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "project/TransferRecords.h"
#include "runtime/TreeLock.h"
#include "teachplus/RecordingLimit.h"
#include "teachplus/TeachPlusSample.h"

namespace {

// The run count: the application's run-count node, through its link source when
// `dynamic`; 0 without one.
int32_t s32RunCount(IData* root, bool dynamic) {
  auto* application = dynamic_cast<IDataModApplication*>(root);
  IDataBasicInt* node = application != nullptr ? application->poGetRunCounterNode() : nullptr;
  if (node == nullptr) return 0;
  const auto* source = dynamic ? dynamic_cast<const IDataBasicInt*>(node->oGetDynamic(true)) : node;
  return source != nullptr ? source->value() : 0;
}

bool bParse(TavoHeader& header, const Message& message) {
  return header.fromBytes(message.data().data(), message.data().size()) == 0;
}

}  // namespace

CommandAgentTeachPlusRecord::CommandAgentTeachPlusRecord()
    : CommandAgentTeachPlusRecord(nullptr) {}

CommandAgentTeachPlusRecord::CommandAgentTeachPlusRecord(ProjectSave save)
    : record(getTPRecord()), m_pfSave(save) {}

eTCP_RESULT CommandAgentTeachPlusRecord::Execute(Message& message,
                                                 BoundedChannel& teachPlusSender) {
  ThreadMsg& m = message.m_stThreadMsg;
  TavoHeader header;
  switch (m.eMsgCmd) {
    case E_CMD_TEACH_PLUS_START:
      // The cleared header has no IMAGECOUNT, so R_Start takes its failing path and resets the
      // shared state instead of the request being refused here.
      if (!bParse(header, message)) header.clear();
      return R_Start(message, header);
    case E_CMD_TEACH_PLUS_LIMIT: {
      // A request that cannot be read is answered, never sent back as a request.
      m.eDir = E_DIR_REPLY_ERROR;
      if (!bParse(header, message)) return E_TCP_UNKNOWN_COMMAND;
      uint32_t limit = 0;
      {
        TreeLock tree;
        limit = u32RecordingLimit(g_oDataTree.root());
      }
      m.u32MsgParam = limit;
      m.eDir = limit != 0 ? E_DIR_REPLY_OK : E_DIR_REPLY_ERROR;
      return E_TCP_OK;
    }
    case E_CMD_TEACH_PLUS_CANCEL: {
      TreeLock tree;
      record->vInit();
      m.eDir = E_DIR_REPLY_OK;
      return E_TCP_OK;
    }
    case E_CMD_TEACH_PLUS_START_SE:
      record->active.store(1);
      record->captureState.store(cTeachPlusRecord::kCaptureRequested);
      record->transferState.store(cTeachPlusRecord::kTransferPending);
      return E_TCP_OK;
    case E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE:
      teachPlusSender.replyReceived();
      // Only a state that is not 0 is set again: a credit that arrives once transferState is back
      // at 0 must not mark a transfer as pending.
      if (record->transferState.load() != 0) {
        record->transferState.store(cTeachPlusRecord::kTransferPending);
      }
      return E_TCP_OK;
    default:
      m.eDir = E_DIR_REPLY_ERROR;
      return E_TCP_UNKNOWN_COMMAND;
  }
}

eTCP_RESULT CommandAgentTeachPlusRecord::R_Start(Message& message, TavoHeader& header) {
  TreeLock tree;
  // Starts as a failure, so that a missing project save, which leaves it untouched, ends in the
  // reset below.
  eTCP_RESULT result = E_TCP_EXECUTION;
  int count = 0;
  const bool counted = header.getAttribute("IMAGECOUNT", count) == 0 && count >= 1 &&
                       count <= INT16_MAX;
  if (counted) {
    record->vInit(static_cast<uint32_t>(count));
    requested = static_cast<int16_t>(count);
    record->active.store(1);
    record->captureState.store(cTeachPlusRecord::kCaptureRequested);
  }
  m_u32Recording = message.m_stThreadMsg.u32MsgParam;
  if (m_pfSave != nullptr) m_pfSave(message.data(), std::string(), result, &message);
  if (!counted || result != E_TCP_OK || message.m_stThreadMsg.eDir != E_DIR_REPLY_OK) {
    // No sample can complete this recording: the run engine must not wait for it.
    record->vInit();
    if (result == E_TCP_OK) result = E_TCP_EXECUTION;
    message.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  }
  sampleNumber = 0;
  m_s32LastSentNumber = 0;
  // The base for the numbering: with 40 here, the run that brings the count to 41 is n = 1 and
  // gets index 0.
  startCount = s32RunCount(g_oDataTree.root(), false);
  return result;
}

int CommandAgentTeachPlusRecord::SaveToArm(BoundedChannel& teachPlusSender) {
  IData* root = g_oDataTree.root();
  if (root == nullptr) return 0;
  const int32_t now = s32RunCount(root, true);
  int32_t n = now - startCount;
  // The run count went back (a load, a set): go on after the last sample sent.
  if (n <= m_s32LastSentNumber) {
    // With startCount 100, last sent 3 and a count set to 50, n is -50; it becomes 4 and
    // startCount 46, so the next run, at 51, gets 5.
    n = m_s32LastSentNumber + 1;
    startCount = now - n;
  }
  sampleNumber = n;
  // Asked first, so no sample is built without a credit. m_s32LastSentNumber stays as it is, but
  // the next run still counts up, so a dropped run leaves a gap in the ids.
  if (!teachPlusSender.canSendMessage()) {
    teachPlusSender.notifyDiscarded();
    record->captureState.store(cTeachPlusRecord::kCaptureRequested);
    return 2;
  }
  if (!bSend(root, n, teachPlusSender)) {
    // Another sender took the last credit; the sender counted the drop.
    record->captureState.store(cTeachPlusRecord::kCaptureRequested);
    return 2;
  }
  m_s32LastSentNumber = n;
  // Falls only after bSend has read it, which is why bSend adds 1 for the sample it is sending.
  // The guard keeps it from passing below 0.
  if (record->pendingCount.load() > 0) record->pendingCount.fetch_sub(1);
  record->transferState.store(cTeachPlusRecord::kTransferPending);
  // The run number decides the end, not the number of samples sent. If run 10 of 10 is dropped,
  // run 11 still gets here and closes the recording.
  if (n >= requested) {
    record->active.store(0);
    record->captureState.store(cTeachPlusRecord::kCaptureIdle);
  } else {
    record->captureState.store(cTeachPlusRecord::kCaptureRequested);
  }
  return 0;
}

bool CommandAgentTeachPlusRecord::bSend(IData* root, int32_t n, BoundedChannel& teachPlusSender) {
  MessagePtr message = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY, E_CMD_TEACH_PLUS_SAVE_PCL_SE);
  TeachPlusSaveDspToArmData sample;
  saveDataInMsg(root, *message, sample);
  const bool last = n >= requested;
  sample.index = n - 1;
  sample.limit = 0;
  if (last) {
    // A run beyond the count takes the last id: n = 11 of 10 gives index 9. With pendingCount at 3
    // the limit is 10 - 3 + 1 = 8, this sample included.
    sample.index = requested - 1;
    // The pending count falls with each sample sent, so this is the number of
    // samples sent in this recording: the command side completes once it has them
    // all, whatever runs lost their sample.
    sample.limit = requested - static_cast<int32_t>(record->pendingCount.load()) + 1;
  }
  serializeToMessage(sample, *message);
  message->m_stThreadMsg.u32MsgParam = m_u32Recording;
  message->appendDestination(E_THREAD_COMMAND);
  return teachPlusSender.sendMessage(message);
}

void CommandAgentTeachPlusRecord::saveDataInMsg(IData* root, Message& message,
                                                TeachPlusSaveDspToArmData& sample) {
  ImagePclType::Values kind = ImagePclType::NO_DEVICE;
  getMainData(root, sample.deviceName, sample.sample, kind);
  getChunkData(root, sample);
  // Anything but an image, no device included, travels as a PCL sample.
  message.m_stThreadMsg.eMsgCmd =
      kind == ImagePclType::IMAGE ? E_CMD_TEACH_PLUS_SAVE_IMAGE_SE : E_CMD_TEACH_PLUS_SAVE_PCL_SE;
}
