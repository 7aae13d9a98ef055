/*
 * Serves teach-plus playback requests in two ways. Commands on files and records check the header,
 * work on the open project under the owner's mutex and turn the message into its own reply. Run
 * commands pass through Execute twice: RunRequest replaces the payload with a RunFastData and
 * sends it on, and RunReply answers when the message returns with another direction. A removal is
 * handed to a task that m_poRemoval keeps beyond its request.
 */
#include "teachplus/CommandHandlerTeachPlusPlay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "MessageQueue/Message.h"
#include "MessageQueue/TavoReply.h"
#include "platform/tavo/TavoHeader.h"
#include "project/Q_P_Project.h"
#include "project/TransferRecords.h"

namespace {

eTCP_RESULT eOk(Message& message, TavoHeader& header) {
  tavoreply::setStandardReplyHeader(header, message);
  tavoreply::storeTavoHeader(header, message, true);
  return E_TCP_OK;
}

// Exactly `length` bytes behind the header; false when the payload holds fewer.
bool bBytesBehindHeader(const Message& message, const TavoHeader& header, unsigned length,
                        std::vector<uint8_t>& bytes) {
  const size_t start = header.size();
  const std::vector<uint8_t>& data = message.data();
  // The start is tested first so that the subtraction cannot wrap. With 100 bytes and a header of
  // 40, a length of 60 passes and 61 fails.
  if (start > data.size() || data.size() - start < length) return false;
  bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
               data.begin() + static_cast<std::ptrdiff_t>(start + length));
  return true;
}

bool bIsRunCommand(EnumMsgCmd cmd) {
  return cmd == E_CMD_TEACH_PLUS_ARM_AND_RUN || cmd == E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP ||
         cmd == E_CMD_TEACH_PLUS_LOAD_IMAGE;
}

}  // namespace

CommandHandlerTeachPlusPlay::CommandHandlerTeachPlusPlay(GuardedProjectOwner& owner) : m_oOwner(owner) {}

// The task was given m_oOwner, so the owner has to outlive this handler, and the task is ended
// before the members go.
CommandHandlerTeachPlusPlay::~CommandHandlerTeachPlusPlay() { m_poRemoval.reset(); }

eTCP_RESULT CommandHandlerTeachPlusPlay::Execute(Message& message, TavoHeader& header) {
  const EnumMsgCmd cmd = message.m_stThreadMsg.eMsgCmd;
  // Only the run commands travel on and come back; any other command that is not a request is
  // refused.
  if (message.m_stThreadMsg.eDir != E_DIR_REQUEST) {
    return bIsRunCommand(cmd) ? RunReply(message, header) : E_TCP_UNKNOWN_COMMAND;
  }
  if (bIsRunCommand(cmd)) return RunRequest(message, header);
  switch (cmd) {
    case E_CMD_TEACH_PLUS_GET_FILE: return GetFile(message, header);
    case E_CMD_TEACH_PLUS_SEND_FILE: return SendFile(message, header);
    case E_CMD_TEACH_PLUS_INSERT_FILE: return InsertFile(message, header);
    case E_CMD_TEACH_PLUS_REMOVE_FILE: return RemoveFile(message, header);
    default: return E_TCP_UNKNOWN_COMMAND;
  }
}

eTCP_RESULT CommandHandlerTeachPlusPlay::GetFile(Message& message, TavoHeader& header) {
  std::string name;
  if (header.getAttribute("FILE", name) != 0) return E_TCP_WRONG_PARAMETER;
  // The device's settings stay on the device.
  if (Q_P_Project::path(name) == Q_P_Project::environmentPath) return E_TCP_FILE_READ;
  std::vector<uint8_t> bytes;
  {
    // The mutex covers only the copy into `bytes`; the reply is built from that copy after it is
    // released.
    ProjectOwnerLock owner(m_oOwner);
    if (!owner->isOpen() || !owner->getProject()->getFile(name, bytes)) return E_TCP_FILE_READ;
  }
  tavoreply::setStandardReplyHeader(header, message);
  header.setAttribute("FILE", name);
  header.setAttribute("DATALEN", static_cast<unsigned>(bytes.size()));
  message.setData(bytes);
  header.toVector(message.m_oData);
  return E_TCP_OK;
}

eTCP_RESULT CommandHandlerTeachPlusPlay::SendFile(Message& message, TavoHeader& header) {
  std::string name;
  unsigned length = 0;
  std::vector<uint8_t> bytes;
  // The order matters: bBytesBehindHeader needs the length that the second test reads.
  if (header.getAttribute("FILE", name) != 0 || header.getAttribute("DATALEN", length) != 0 ||
      !bBytesBehindHeader(message, header, length, bytes)) {
    return E_TCP_WRONG_PARAMETER;
  }
  {
    ProjectOwnerLock owner(m_oOwner);
    if (!owner->isOpen()) return E_TCP_EXECUTION;
    if (!owner->getProject()->setFile(name, bytes)) return E_TCP_FILE_WRITE;
  }
  return eOk(message, header);
}

eTCP_RESULT CommandHandlerTeachPlusPlay::InsertFile(Message& message, TavoHeader& header) {
  unsigned position = 0;
  unsigned length = 0;
  std::vector<uint8_t> bytes;
  if (header.getAttribute("POSITION", position) != 0 ||
      header.getAttribute("DATALEN", length) != 0 ||
      !bBytesBehindHeader(message, header, length, bytes)) {
    return E_TCP_WRONG_PARAMETER;
  }
  {
    ProjectOwnerLock owner(m_oOwner);
    if (!owner->isOpen()) return E_TCP_EXECUTION;
    TeachPlusProjectInterface records = owner->getTeachPlus();
    // A position equal to the size is allowed, the place behind the last record: with 5 records, 5
    // passes and 6 does not. The mutex is held through the insert, so the size tested is the size
    // inserted into.
    if (position > static_cast<unsigned>(records.size())) return E_TCP_WRONG_PARAMETER;
    if (!records.insertData(static_cast<int32_t>(position), bytes)) return E_TCP_FILE_WRITE;
  }
  return eOk(message, header);
}

eTCP_RESULT CommandHandlerTeachPlusPlay::RemoveFile(Message& message, TavoHeader& header) {
  unsigned length = 0;
  std::vector<uint8_t> flags;
  if (header.getAttribute("DATALEN", length) != 0 ||
      !bBytesBehindHeader(message, header, length, flags)) {
    return E_TCP_WRONG_PARAMETER;
  }
  // The previous removal ends first: two would remove by stale positions.
  m_poRemoval.reset();
  // The reset has to be a step of its own, as an assignment alone would construct the new task
  // while the old one still existed. The task's progress shows through removal().
  m_poRemoval = std::make_unique<RemoveRecordAsyncTask>(std::string(flags.begin(), flags.end()),
                                                        m_oOwner);
  return eOk(message, header);
}

std::vector<TeachPlusFilter::ChunkData> CommandHandlerTeachPlusPlay::GetChunkData() {
  return openChunkData(m_oOwner);
}

eTCP_RESULT CommandHandlerTeachPlusPlay::RunRequest(Message& message, TavoHeader& header) {
  const EnumMsgCmd cmd = message.m_stThreadMsg.eMsgCmd;
  RunFastData request;
  // A stop needs neither FILE nor an open project and goes out with a default RunFastData.
  if (cmd != E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP) {
    // FILE is a record position here, not a name as in GetFile.
    unsigned first = 0;
    if (header.getAttribute("FILE", first) != 0) return E_TCP_WRONG_PARAMETER;
    // A private copy of the list: the results the selection clears are not the project's.
    TeachPlusFilter list(nullptr);
    {
      ProjectOwnerLock owner(m_oOwner);
      if (!owner->isOpen()) return E_TCP_EXECUTION;
      std::vector<uint8_t> xml;
      owner->filter().toXmlData(xml);
      list.fromXmlData(xml);
    }
    if (cmd == E_CMD_TEACH_PLUS_LOAD_IMAGE) {
      // One record, whatever its marks, but one that exists.
      if (first >= static_cast<unsigned>(std::max(list.size(), 0))) return E_TCP_WRONG_PARAMETER;
      request.positions.push_back(first);
    } else {
      request.positions = list.getNonFilteredEntries(first);
    }
    // Taken from the same copy as the positions, so the request describes one state of the list.
    request.linkResult = list.linkResult();
    request.chunkData = list.getChunk();
  }
  serializeToMessage(request, message);
  return message.sendNextToAndGetReply(E_THREAD_DSP_CORE) ? E_TCP_OK : E_TCP_EXECUTION;
}

eTCP_RESULT CommandHandlerTeachPlusPlay::RunReply(Message& message, TavoHeader& header) {
  if (message.m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_UNKNOWN_COMMAND;
  return eOk(message, header);
}
