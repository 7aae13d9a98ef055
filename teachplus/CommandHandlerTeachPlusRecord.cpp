/*
 * Runs a teach-plus recording from the command thread into one project file. A start request
 * creates the project and goes on to the evaluation side; the reply brings the tree, which is
 * stored before the start is confirmed. Samples are then added and their credits returned until
 * the number announced by the closing sample has arrived. Completion, cancel and a full card all
 * end by closing m_oOwner and clearing count, requested and the shared record state.
 * m_u32Recording ties samples to their start, and the atomics let pending() be read from other
 * threads.
 */
#include "teachplus/CommandHandlerTeachPlusRecord.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <boost/filesystem/operations.hpp>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/TavoReply.h"
#include "environment/Environment.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "project/TransferRecords.h"
#include "runtime/DeviceState.h"
#include "teachplus/CommandHandlerTeachPlusPlay.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace {

std::atomic<CommandHandlerTeachPlusRecord*> pCHTPR{nullptr};  // atomic

uintmax_t fileSize(const std::string& path) {
  boost::system::error_code ec;
  const uintmax_t size = boost::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace

std::string CommandHandlerTeachPlusRecord::defaultTarget(const FileSystem& files) {
  return (files.teachPlusPath() / "TeachPlus.q_p").string();
}

CommandHandlerTeachPlusRecord::CommandHandlerTeachPlusRecord(const std::shared_ptr<Channel>& channel,
                                                             Send send, std::string targetPath,
                                                             const CommandHandlerTeachPlusPlay* play)
    : channel(channel), target(std::move(targetPath)), m_oSend(std::move(send)), m_poPlay(play) {
  pCHTPR.store(this);
}

CommandHandlerTeachPlusRecord::~CommandHandlerTeachPlusRecord() {
  CommandHandlerTeachPlusRecord* self = this;
  // Clears the pointer only while it still names this recorder: one constructed later has put
  // itself there and must stay reachable. The local copy is needed because a failed exchange
  // writes to it.
  pCHTPR.compare_exchange_strong(self, nullptr);
  m_oOwner.close();
}

int CommandHandlerTeachPlusRecord::Execute(Message& message, TavoHeader& header,
                                           WebVisualization::VisualizationARMImpl& visualization) {
  ThreadMsg& m = message.m_stThreadMsg;
  const bool request = m.eDir == E_DIR_REQUEST;
  switch (m.eMsgCmd) {
    case E_CMD_TEACH_PLUS_START:
      return request ? R_StartRequest(message, header) : R_StartReply(message, header, &visualization);
    case E_CMD_TEACH_PLUS_LIMIT:
      if (request) {
        return message.sendNextToAndGetReply(E_THREAD_DSP_CORE) ? 0 : E_TCP_EXECUTION;
      }
      if (m.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
      {
        const unsigned limit = m.u32MsgParam;
        tavoreply::setStandardReplyHeader(header, message);
        header.setAttribute("LIMIT", limit);
        tavoreply::storeTavoHeader(header, message, true);
      }
      return 0;
    case E_CMD_TEACH_PLUS_STATE: {
      tavoreply::setStandardReplyHeader(header, message);
      const RemoveRecordAsyncTask* removal =
          m_poPlay != nullptr ? m_poPlay->removal() : nullptr;
      // An open recording is reported ahead of a removal, so a removal running at the same time
      // stays hidden until the recording closes.
      if (isRecording()) {
        header.setAttribute("STATE", "recording images");
        header.setAttribute("PENDING", static_cast<unsigned>(pending()));
      } else if (removal != nullptr) {
        header.setAttribute("STATE", "removing images");
        header.setAttribute("PENDING",
                            static_cast<unsigned>(std::max<int32_t>(removal->getRemaining(), 0)));
      } else {
        header.setAttribute("STATE", "off");
      }
      tavoreply::storeTavoHeader(header, message, true);
      return 0;
    }
    case E_CMD_TEACH_PLUS_CANCEL:
      // Done on the way out as well as on the way back, so pending() drops to 0 at once. The
      // project stays open until the reply, and samples of this recording that arrive before it
      // are still stored.
      requested.store(0);
      if (request) {
        return message.sendNextToAndGetReply(E_THREAD_DSP_CORE) ? 0 : E_TCP_EXECUTION;
      }
      return R_CancelReply(message, header);
    case E_CMD_TEACH_PLUS_SAVE_PCL_SE:
    case E_CMD_TEACH_PLUS_SAVE_IMAGE_SE:
      if (m.eDir != E_DIR_SINGLE_ENDED) return E_TCP_UNKNOWN_COMMAND;
      return R_Save(message, m.eMsgCmd, false);
    default:
      return E_TCP_UNKNOWN_COMMAND;
  }
}

int CommandHandlerTeachPlusRecord::R_StartRequest(Message& message, TavoHeader& header) {
  int images = 0;
  if (header.getAttribute("IMAGECOUNT", images) != 0 || images < 1 || images > kMaxImageCount) {
    return E_TCP_EXECUTION;
  }
  // Reached only with a valid count, so a bad request leaves a running recording alone. A good one
  // closes it unsaved before the same target is created again.
  m_oOwner.close();
  if (!m_oOwner.createTeachPlusForRecording(target)) {
    debugPrintf("Error: teach-plus recording (%s) cannot be created", target.c_str());
    return E_TCP_EXECUTION;
  }
  requested.store(images);
  count.store(0);
  index = 0;
  // A limit left over from the previous recording would end this one too early.
  limitLatched = false;
  latchedLimit = 0;
  // The parameter carries the recording's number; the reply's IMAGECOUNT is `requested`.
  message.m_stThreadMsg.u32MsgParam = ++m_u32Recording;
  getTPRecord()->captureState.store(cTeachPlusRecord::kCaptureRequested);
  message.setTokenRouting(E_TOKEN_ROUTING_FETCH);
  // The payload still holds the request's header, from which the evaluation side reads IMAGECOUNT.
  return message.sendNextToAndGetReply(E_THREAD_DSP_CORE) ? 0 : E_TCP_EXECUTION;
}

int CommandHandlerTeachPlusRecord::R_StartReply(Message& message, TavoHeader& header,
                                                WebVisualization::VisualizationARMImpl* visualization) {
  if (message.m_stThreadMsg.eDir != E_DIR_REPLY_OK || !m_oOwner.isOpen()) {
    m_oOwner.close();
    requested.store(0);
    count.store(0);
    return E_TCP_EXECUTION;
  }
  if (!m_oOwner.onProjectSave(message.data(), g_oEnvEntry, visualization)) {
    // Not even the project's tree fits (a full card): no recording starts.
    debugPrintf("Error: teach-plus recording (%s) not started: its project cannot be stored",
                target.c_str());
    vEndUnsaved();
    return E_TCP_FILE_WRITE;
  }
  if (Q_P_Project* project = m_oOwner.getProject(); project != nullptr && m_oSaveHook) {
    m_oSaveHook(*project);
  }
  // Comes after the tree and the hook, so that a start that fails above is not confirmed to the
  // evaluation side.
  vSendToEvaluation(E_CMD_TEACH_PLUS_START_SE);
  tavoreply::setStandardReplyHeader(header, message);
  header.setAttribute("IMAGECOUNT", static_cast<unsigned>(requested.load()));
  tavoreply::storeTavoHeader(header, message, true);
  return 0;
}

int CommandHandlerTeachPlusRecord::R_CancelReply(Message& message, TavoHeader& header) {
  // No recording need be open: vSaveAndEnd then only clears the counters and the shared state.
  requested.store(0);
  // What was stored so far, as it came: no sorting, no free ids filled.
  vSaveAndEnd();
  tavoreply::setStandardReplyHeader(header, message);
  tavoreply::storeTavoHeader(header, message, true);
  return 0;
}

int CommandHandlerTeachPlusRecord::R_Save(Message& message, EnumMsgCmd cmd, bool) {
  const ImagePclType::Values type =
      cmd == E_CMD_TEACH_PLUS_SAVE_PCL_SE ? ImagePclType::PCL : ImagePclType::IMAGE;
  TeachPlusSaveDspToArmData sample;
  // Only samples of the recording in progress count; the others just give their credit back.
  const bool ours = m_oOwner.isOpen() && message.m_stThreadMsg.u32MsgParam == m_u32Recording &&
                    takeSampleFromMessage(sample, message);
  message.m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  if (ours) {
    count.fetch_add(1);
    index = sample.index;
    if (!m_oOwner.getTeachPlus().addData(sample.deviceName, index, sample, type)) {
      // A full card: the recording ends with the samples it holds, and says so.
      debugPrintf("Error: teach-plus sample %d not stored; the recording (%s) ends with %d samples",
                  static_cast<int>(index), target.c_str(),
                  static_cast<int>(m_oOwner.getTeachPlus().size()));
      setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD);
      vComplete(sample.deviceName);
      vSendToEvaluation(E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE);
      return 0;
    }
    // Only the closing sample carries a limit. It is kept because completion depends on the count,
    // which a later arrival may be the one to reach, not on which sample comes last.
    if (sample.limit != 0 && !limitLatched) {
      latchedLimit = static_cast<uint32_t>(sample.limit);
      limitLatched = true;
    }
    // If 2 of 10 runs lost their sample, the limit is 8 and the eighth sample stored completes the
    // recording. The count passes through 16 bits, which is enough up to kMaxImageCount.
    if (limitLatched &&
        static_cast<uint32_t>(static_cast<int16_t>(count.load())) >= latchedLimit) {
      vComplete(sample.deviceName);
    }
  }
  // Samples of another recording get here too: a credit not returned would be missing for later
  // samples, in this recording or the next.
  vSendToEvaluation(E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE);
  return 0;
}

void CommandHandlerTeachPlusRecord::vComplete(const std::string& device) {
  TeachPlusProjectInterface records = m_oOwner.getTeachPlus();
  // Runs without a credit leave ids free: with 0, 1 and 3 stored, id 2 is filled. The second sort
  // brings the fillers into their place among the samples.
  records.sortRecords(device);
  records.fillGapsWithEmptyPointure(device);
  records.sortRecords(device);
  vSaveAndEnd();
}

void CommandHandlerTeachPlusRecord::vSaveAndEnd() {
  if (m_oOwner.isOpen()) {
    bool saved = m_oOwner.saveTo(target);
    // Where the project's own files do not fit behind the samples, the newest
    // samples give way, so the archive still closes whole.
    int dropped = 0;
    // Each round removes the last record and saves again; a save that works after two removals
    // leaves `dropped` at 2. The file must shrink each time, or the loop ends, as it does when no
    // record is left.
    for (uintmax_t before = fileSize(target); !saved; ++dropped) {
      TeachPlusProjectInterface records = m_oOwner.getTeachPlus();
      if (records.size() == 0 || !records.removeData(records.size() - 1)) break;
      const uintmax_t after = fileSize(target);
      if (after >= before) break;  // nothing freed: no room is to be had this way
      before = after;
      saved = m_oOwner.saveTo(target);
    }
    if (dropped > 0) {
      debugPrintf("Error: teach-plus recording (%s): %d samples left out, the card is full", target.c_str(),
                  dropped);
      setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD);
    }
    if (!saved) {
      debugPrintf("Error: teach-plus recording (%s) not saved", target.c_str());
      vEndUnsaved();
      return;
    }
    m_oOwner.close();
  }
  count.store(0);
  requested.store(0);
  getTPRecord()->vInit();
}

void CommandHandlerTeachPlusRecord::vEndUnsaved() {
  // Closed first, so that the project has let go of the file when it is unlinked.
  m_oOwner.close();
  // Written straight into its file, the recording would leave it cut short:
  // no file is better than one that cannot be read.
  if (::unlink(target.c_str()) == 0) {
    debugPrintf("Error: teach-plus recording (%s) removed: it could not be completed", target.c_str());
  }
  // Set whether or not there was a file to remove, as the recording is lost in both cases.
  setDeviceStateBits(DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD);
  count.store(0);
  requested.store(0);
  getTPRecord()->vInit();
}

// The start confirmation and each credit return go straight to the evaluation
// side, which takes them and answers nothing: no way back to this thread.
void CommandHandlerTeachPlusRecord::vSendToEvaluation(EnumMsgCmd cmd) {
  MessagePtr message = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY, cmd, {E_THREAD_DSP_CORE});
  m_oSend(message);
}

int CommandHandlerTeachPlusRecord::pending() const {
  // These are two separate loads, so a start or an end in between can mix old and new values. The
  // floor also covers a cancel, where requested 0 and count 5 would give -5.
  return std::max<int32_t>(requested.load() - count.load(), 0);
}

int getDownloadCounter() {
  const CommandHandlerTeachPlusRecord* recorder = pCHTPR.load();
  return recorder != nullptr ? recorder->pending() : 0;
}

int R_SaveFastAction(Message& message) {
  CommandHandlerTeachPlusRecord* recorder = pCHTPR.load();
  // The 1 tells the caller that nothing took the sample, so no credit was returned for it either.
  return recorder != nullptr ? recorder->R_Save(message, message.m_stThreadMsg.eMsgCmd, true) : 1;
}
