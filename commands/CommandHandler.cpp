#include "commands/CommandHandler.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/TavoReply.h"
#include "commands/CommandRows.h"
#include "commands/ProjectFileSelection.h"
#include "evaluation/ProjectLoadCommands.h"
#include "environment/InitEnvironment.h"
#include "runtime/DeviceState.h"
#include "utils/Debug.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

unsigned groupIndex(uint32_t cmd) { return (cmd >> 12) & 0xF; }

// The route of `before`, as the message came in (a handler may have extended it).
void vRestoreRoute(Message& message, const ThreadMsg& before) {
  ThreadMsg& m = message.m_stThreadMsg;
  std::copy(std::begin(before.eDestinations), std::end(before.eDestinations),
            std::begin(m.eDestinations));
  m.destIndex = before.destIndex;
  m.destSize = before.destSize;
}

bool bToEvaluation(const Message& message) {
  return message.m_stThreadMsg.eDir == E_DIR_REQUEST &&
         message.nextDestination() == E_THREAD_DSP_CORE;
}

}  // namespace

CommandHandler::CommandHandler(WebVisualization::VisualizationARMImpl& visualization,
                               std::shared_ptr<Channel> commandChannel,
                               const std::vector<std::string>& deviceIdentifiers,
                               GuardedProjectOwner& owner, const FileSystem& files, Env& env)
    : m_oFiles(files),
      m_oEnv(env),
      m_oVisualization(visualization),
      m_poCommandChannel(std::move(commandChannel)),
      m_oProjectOwner(owner),
      m_oFolderRemoval(env),
      play(m_oProjectOwner),
      record(m_poCommandChannel, [this](MessagePtr& m) { vSend(m); },
             CommandHandlerTeachPlusRecord::defaultTarget(files), &play),
      m_oDeviceIdentifiers(deviceIdentifiers),
      m_poProjectChangeChannel(
          createBoostChannel(g_exchange, E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL)),
      m_oSender(m_poCommandChannel),
      // The run engine waits at its gate until the start-up project reaches it.
      m_bRunEngineStopped(!bIsLocalHost()),
      m_oFtp(m_poCommandChannel) {
  // A recording is a saved project like any other.
  record.setProjectSaveHook(
      [this](Q_P_Project& project) { m_oVisualization.handleProjectSave(project); });
  if (!bIsLocalHost()) vQueueStartupRequest();
}

CommandHandler::~CommandHandler() = default;

void CommandHandler::vDropRetiredProject() {
  if (!m_bRetiredDue) return;
  m_bRetiredDue = false;
  m_poRetiredProject.reset();
}

void CommandHandler::vQueueStartupRequest() {
  MessagePtr startup =
      Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROJECT_INIT_DSP_SE,
                    {E_THREAD_COMMAND, E_THREAD_DSP_CORE, E_THREAD_COMMAND});
  m_poCommandChannel->sendMessage(startup);
}

void CommandHandler::vSetGroupHandler(uint32_t group, GroupHandler handler) {
  m_aGroups[groupIndex(group)] = std::move(handler);
}

eTCP_RESULT CommandHandler::eCommandHandlerTAVO(MessagePtr& message) {
  if (!message) return static_cast<eTCP_RESULT>(1);
  vReturnEvaluationCredit(*message);
  if (bConsumeReleaseAnswer(message)) return E_TCP_OK;
  eTCP_RESULT code = eParseHeader(*message);
  // Clients match replies on CMD; an unknown command's reply names it as asked.
  std::optional<std::string> asked;
  if (code == E_TCP_UNKNOWN_COMMAND) asked = tavoreply::echoableCommand(header);
  code = checkAllowedInterfaceAndBusy(message, code);
  const ThreadMsg before = message->m_stThreadMsg;
  if (code == E_TCP_OK) {
    code = bIsFtpReturn(*message) ? eFinishFtp(message, before) : eDispatch(message, before);
  }
  if (!message) return code;  // the handler passed it on itself
  if (code == E_TCP_OK) code = eTakeEvaluationCredit(message, before);
  if (code != E_TCP_OK) {
    vFinishWithError(message, code, asked);
    return code;
  }
  vFinish(message);
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eParseHeader(Message& message) {
  ThreadMsg& m = message.m_stThreadMsg;
  switch (m.eMsgFormat) {
    case E_FORMAT_TAVO:
      // The endpoint's parse when it kept one: the header is read once.
      if (tavoHeaderOf(header, message) != 0) return E_TCP_GENERAL;
      if (header.getCommand() == E_CMD_ALL) return E_TCP_UNKNOWN_COMMAND;
      // From here on the request travels in binary format, its header text still
      // at the start of the payload.
      m.eMsgCmd = header.getCommand();
      m.eMsgFormat = E_FORMAT_BINARY;
      return E_TCP_OK;
    case E_FORMAT_BINARY:
      header.clear();
      header.setCommand(m.eMsgCmd);
      return E_TCP_OK;
    default:
      return E_TCP_OK;
  }
}

eTCP_RESULT CommandHandler::eDispatch(MessagePtr& message, const ThreadMsg& before) {
  const EnumMsgCmd cmd = message->m_stThreadMsg.eMsgCmd;
  if (const GroupHandler& replaced = m_aGroups[groupIndex(cmd)]) {
    return eGuarded(message, before, [&] { return replaced(message); });
  }
  const CommandRowHandler row = commandHandlerOf(cmd);
  if (row == nullptr) return E_TCP_UNKNOWN_COMMAND;
  return eGuarded(message, before, [&] { return row(*this, message); });
}

eTCP_RESULT CommandHandler::eGuarded(MessagePtr& message, const ThreadMsg& before,
                                     const std::function<eTCP_RESULT()>& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    return eRecoverFromFailure(message, before, e.what());
  } catch (...) {
    return eRecoverFromFailure(message, before, "unknown exception");
  }
}

bool CommandHandler::bIsFtpReturn(const Message& message) const {
  return message.previousDestination() == E_THREAD_COMMAND &&
         m_oFtpFinishes.count(message.m_stThreadMsg.u32MsgID) != 0;
}

eTCP_RESULT CommandHandler::eStartFtp(MessagePtr& message, FtpWorker::Transfer transfer,
                                      FtpFinish finish) {
  // The evaluation side's result files wait their turn; no client waits for them.
  const bool client = message->source() != E_THREAD_DSP_CORE;
  if (client && bClientFtpBusy()) return E_TCP_DEVICE_BUSY;
  if (message->destinationsSize() + 1u > ThreadMsg::MAX_DESTINATIONS) return E_TCP_EXECUTION;
  const uint32_t id = message->m_stThreadMsg.u32MsgID;
  if (m_oFtpFinishes.count(id) != 0) return E_TCP_EXECUTION;  // one stay at the worker per message
  if (client) m_u32ClientFtpId = id;
  m_oFtpFinishes[id] = std::move(finish);
  m_oFtp.start(message, std::move(transfer));
  return E_TCP_OK;
}

eTCP_RESULT CommandHandler::eFinishFtp(MessagePtr& message, const ThreadMsg& before) {
  const uint32_t id = message->m_stThreadMsg.u32MsgID;
  auto it = m_oFtpFinishes.find(id);
  FtpFinish finish = std::move(it->second);
  m_oFtpFinishes.erase(it);
  if (m_u32ClientFtpId == id) m_u32ClientFtpId = 0;
  const eTCP_RESULT code = message->m_stThreadMsg.eResultCode;
  message->m_stThreadMsg.eResultCode = E_TCP_OK;
  return eGuarded(message, before, [&] { return finish(message, code); });
}

eTCP_RESULT CommandHandler::eWriteAndUpload(MessagePtr& message, const FileSelection& selection,
                                            const std::string& localFolder,
                                            std::function<bool(MessagePtr&)> write,
                                            FtpFinish finish) {
  auto upload = [this, selection, localFolder, write = std::move(write),
                 finish = std::move(finish)](MessagePtr& m, eTCP_RESULT checked) {
    // A failure here is the finish's to log and answer, like the upload's.
    if (checked != E_TCP_OK || !write(m)) return finish(m, E_TCP_FILE_WRITE);
    return eStartFtp(
        m,
        [selection, localFolder](myftp& ftp) {
          FtpFolderReset reset{ftp, true};
          if (!selection.folder.empty() && !ftp.setWorkingDir(selection.folder)) return E_TCP_FILE_WRITE;
          return ftp.sendFileToFtp(selection.name, localFolder) ? E_TCP_OK : E_TCP_FILE_WRITE;
        },
        finish);
  };
  if (selection.folder.empty()) return upload(message, E_TCP_OK);
  // A folder the server refuses: nothing is written on the card either.
  return eStartFtp(
      message,
      [folder = selection.folder](myftp& ftp) {
        FtpFolderReset reset{ftp, true};
        return ftp.setWorkingDir(folder) ? E_TCP_OK : E_TCP_FILE_WRITE;
      },
      upload);
}

// A failed command must neither end the process nor leave the evaluation side
// stopped: the client gets an error reply along the route the message came with.
eTCP_RESULT CommandHandler::eRecoverFromFailure(MessagePtr& message, const ThreadMsg& before,
                                                const char* what) {
  debugPrintf("Error: command (%s) failed: %s", toStringECmd(before.eMsgCmd), what);
  if (message) {
    vRestoreRoute(*message, before);
    message->m_stThreadMsg.eMsgCmd = before.eMsgCmd;
  }
  vReleaseRunEngine();
  // A request of the command thread's own, such as the start-up project, has no
  // client to answer.
  if (message && message->source() == E_THREAD_COMMAND &&
      message->m_stThreadMsg.eDir == E_DIR_REQUEST) {
    message->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    return E_TCP_OK;
  }
  return E_TCP_EXECUTION;
}

// A client's request on its way to the evaluation side takes a credit; without one
// it goes back to its client as busy, along the route it came with. The process's
// own requests (start-up project, release) always go.
eTCP_RESULT CommandHandler::eTakeEvaluationCredit(MessagePtr& message, const ThreadMsg& before) {
  if (!bToEvaluation(*message) || message->source() == E_THREAD_COMMAND) return E_TCP_OK;
  if (m_oOnEvaluation.size() < kEvaluationCredits) {
    m_oOnEvaluation.insert(message->m_stThreadMsg.u32MsgID);
    return E_TCP_OK;
  }
  vRestoreRoute(*message, before);
  return E_TCP_DEVICE_BUSY;
}

// Whatever comes back from the evaluation side under a request's id ends its stay
// there, answer or not.
void CommandHandler::vReturnEvaluationCredit(const Message& message) {
  if (message.previousDestination() != E_THREAD_DSP_CORE) return;
  m_oOnEvaluation.erase(message.m_stThreadMsg.u32MsgID);
}

void CommandHandler::vClose() { m_poProjectChangeChannel->close(); }

void CommandHandler::vFinish(MessagePtr& message) {
  const ThreadMsg& m = message->m_stThreadMsg;
  switch (m.eDir) {
    case E_DIR_REQUEST:
      // Forwarded: the busy mark stays until the reply leaves.
      vSend(message);
      return;
    case E_DIR_REPLY_OK:
    case E_DIR_REPLY_ERROR:
      vClearBusyOf(m.eMsgCmd);
      vSend(message);
      return;
    case E_DIR_SINGLE_ENDED:
      vClearBusyOf(m.eMsgCmd);
      return;
    default:
      return;
  }
}

void CommandHandler::vFinishWithError(MessagePtr& message, eTCP_RESULT code,
                                      const std::optional<std::string>& askedCommand) {
  ThreadMsg& m = message->m_stThreadMsg;
  const eTCP_RESULT shown = m.eResultCode != E_TCP_OK ? m.eResultCode : code;
  tavoreply::makeErrorReply(header, message, shown, askedCommand);
  m.eDir = E_DIR_REPLY_ERROR;
  vClearBusyOf(m.eMsgCmd);
  vSend(message);
}

void CommandHandler::vSend(MessagePtr& message) {
  const EnumMsgCmd cmd = message->m_stThreadMsg.eMsgCmd;
  const bool toEvaluation = message->nextDestination() == E_THREAD_DSP_CORE;
  m_oSender.send(message);
  // A project load on its way (sent or waiting for room) opens the run engine's
  // gate there.
  if (toEvaluation && bIsProjectLoadCommand(cmd)) m_bRunEngineStopped = false;
}

void CommandHandler::vClearBusyOf(EnumMsgCmd cmd) {
  if (TavoHeader::causeBusy(cmd)) g_stTempDeviceState.fetch_and(~TEMP_DEVICE_STATE_BUSY);
}

eTCP_RESULT CommandHandler::eTeachPlusPlay(MessagePtr& message) {
  return play.Execute(*message, header);
}

eTCP_RESULT CommandHandler::eTeachPlusRecord(MessagePtr& message) {
  return static_cast<eTCP_RESULT>(record.Execute(*message, header, m_oVisualization));
}

void CommandHandler::sendEnvChangeNotification(const std::string&) {}

void CommandHandler::keepPendingAttributes(uint32_t messageId,
                                           std::initializer_list<std::string> values) {
  auto& queue = m_oPendingAttributes[messageId];
  if (!queue) queue = std::make_unique<std::queue<std::string>>();
  for (const std::string& value : values) queue->push(value);
}

std::queue<std::string> CommandHandler::takePendingAttributes(uint32_t messageId) {
  auto it = m_oPendingAttributes.find(messageId);
  if (it == m_oPendingAttributes.end()) return {};
  std::queue<std::string> values = std::move(*it->second);
  m_oPendingAttributes.erase(it);
  return values;
}
