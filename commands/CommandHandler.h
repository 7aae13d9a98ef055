#pragma once
// The command thread's handler of protocol commands. Each message is parsed,
// checked against the interface it came from, handed to its row's function of the
// command table (commands/CommandRows.h) and then either answered along its route
// or forwarded to the evaluation side with the command thread as the hop after
// it, where the same function completes the reply once the answer is back. Only
// the command thread uses it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "project/GuardedProjectOwner.h"

#include <boost/filesystem/path.hpp>

#include "MessageQueue/Message.h"
#include "commands/CardDownload.h"
#include "commands/FtpWorker.h"
#include "evaluation/NonBlockingSender.h"
#include "platform/tavo/TavoHeader.h"
#include "project/ProjectLifetimeOwner.h"
#include "project/ProjectWorkFolders.h"
#include "teachplus/CommandHandlerTeachPlusPlay.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"
#include "utils/Env.h"
#include "utils/FileSystem.h"

class Channel;
struct FileSelection;
namespace WebVisualization {
class VisualizationARMImpl;
}

class CommandHandler {
 public:
  // A handler completes the reply in the message, forwards it
  // (sendNextToAndGetReply) and returns 0, or consumes it (E_DIR_SINGLE_ENDED);
  // an error code becomes an error reply. It may throw: the client then gets
  // "Tavo Execution Error" and the thread goes on.
  using GroupHandler = std::function<eTCP_RESULT(MessagePtr& message)>;

  // Requests of clients that may be on the evaluation side at once. Fewer than its
  // inbox holds, so the other senders there find room; one more is answered
  // "Tavo Device Busy". A credit comes back with the request's answer.
  static constexpr size_t kEvaluationCredits = 16;
  // The longest wait for the run engine's stop before a project load.
  static constexpr std::chrono::seconds kRunEngineStopWait{10};

  // `owner`, the open project shared with the evaluation side's playback,
  // outlives this; `files` is over the device's roots, and outlives the handler;
  // `env` bounds the wait for the run engine's stop.
  CommandHandler(WebVisualization::VisualizationARMImpl& visualization,
                 std::shared_ptr<Channel> commandChannel,
                 const std::vector<std::string>& deviceIdentifiers, GuardedProjectOwner& owner,
                 const FileSystem& files, Env& env);
  CommandHandler(const CommandHandler&) = delete;
  CommandHandler& operator=(const CommandHandler&) = delete;
  ~CommandHandler();

  // Handles one message; every message leaves through the command channel or is
  // left for the caller to delete. 1 for an empty pointer.
  eTCP_RESULT eCommandHandlerTAVO(MessagePtr& message);
  // After a message was handled (its reply on its way): once the answer of the
  // load that replaced it went out, the old document goes; its working folder
  // is renamed aside and removed by m_oFolderRemoval's thread.
  void vDropRetiredProject();
  // Sends the command thread could not hand on yet (the next hop's inbox was
  // full); flushPendingSends() retries them. The thread never blocks on an inbox.
  bool bHasPendingSends() const { return !m_oSender.empty(); }
  void flushPendingSends() { m_oSender.flush(); }
  size_t evaluationRequestsInFlight() const { return m_oOnEvaluation.size(); }
  // Any thread: wakes the wait for the run engine's stop (channel 9) for good.
  void vClose();

  // Interface and access check of a request and the busy mark; a non-zero `code`
  // passes unchanged.
  eTCP_RESULT checkAllowedInterfaceAndBusy(MessagePtr& message, eTCP_RESULT code);

  // Reply builders (CommandHandlerReplies.cpp), also used by the endpoints.
  // The message becomes the error reply of `code`: the header alone. 1 for an empty pointer.
  static int eTcpErrorHandlerTavo(TavoHeader& header, MessagePtr& message, eTCP_RESULT code);
  // The empty OK reply of the message's command; the caller adds attributes.
  static void setStandardReplyHeader(TavoHeader& header, MessagePtr& message);
  void setStandardReplyHeader(MessagePtr& message) { setStandardReplyHeader(header, message); }
  // The header in front of the payload, which `clearData` empties first.
  static void storeTavoHeader(TavoHeader& header, MessagePtr& message, bool clearData);
  void storeTavoHeader(MessagePtr& message, bool clearData) {
    storeTavoHeader(header, message, clearData);
  }
  // The header into the message's separate header buffer; the payload stays.
  static void storeTavoHeaderOptimized(TavoHeader& header, MessagePtr& message);
  void sendEnvChangeNotification(const std::string& key);
  // The device-scan reply, broadcast on the UDP reply port when asked by UDP.
  void populateScanOrlaxaReply(MessagePtr& message);
  // Whether `ethaddr` (normalised in place) is the device's; a match puts the
  // device's address in the header. A UDP reply becomes a broadcast either way.
  bool doMACFilteringAndSetAddress(std::string& ethaddr, MessagePtr& message);

  // Takes the commands of the group of `group` (its top four bits) from their
  // rows of the command table, for tests; an empty handler gives them back.
  void vSetGroupHandler(uint32_t group, GroupHandler handler);

  // Row functions of the command table that need the handler's own state (named
  // member(f) in their rows).
  eTCP_RESULT eTeachPlusPlay(MessagePtr& message);
  eTCP_RESULT eTeachPlusRecord(MessagePtr& message);
  // The project transfer (CommandHandlerProjectTransfer.cpp).
  eTCP_RESULT eForwardToEvaluation(MessagePtr& message);
  eTCP_RESULT eProjectStartup(MessagePtr& message);
  eTCP_RESULT eProjectLoad(MessagePtr& message);
  eTCP_RESULT eProjectSave(MessagePtr& message);
  eTCP_RESULT eProjectGet(MessagePtr& message);
  eTCP_RESULT eProjectSet(MessagePtr& message);
  eTCP_RESULT eProjectClear(MessagePtr& message);
  eTCP_RESULT eProjectCreateDefaultTree(MessagePtr& message);
  eTCP_RESULT eProjectLoadByNumber(MessagePtr& message);
  // The font files (CommandHandlerProjectFonts.cpp).
  eTCP_RESULT eSaveFont(MessagePtr& message);
  eTCP_RESULT eLoadFont(MessagePtr& message);
  // The process-data group (CommandHandlerProcess.cpp).
  eTCP_RESULT eSaveResultFile(MessagePtr& message);
  // The visualization group (CommandHandlerVisualization.cpp).
  eTCP_RESULT eVisualizationRequest(MessagePtr& message);
  eTCP_RESULT eVisualizationData(MessagePtr& message);
  eTCP_RESULT eSaveUserImage(MessagePtr& message);
  eTCP_RESULT eGetUserImage(MessagePtr& message);
  eTCP_RESULT eDeleteUserImage(MessagePtr& message);

  // Stops the run engine before a project file is loaded: E_CMD_RUNENGINE_STOP
  // through channel 9, waiting for its answer. False when it could not be sent.
  bool bStopRunEngine();
  // Whether the run engine is stopped (from the start and after a stop) until a
  // project-load command leaves for the evaluation side.
  bool bRunEngineStopped() const { return m_bRunEngineStopped; }

  // Attributes a reply needs but the evaluation side does not bring back, kept
  // under the request's id; taking them erases the entry (empty when none).
  void keepPendingAttributes(uint32_t messageId, std::initializer_list<std::string> values);
  std::queue<std::string> takePendingAttributes(uint32_t messageId);

  // The FTP part of a command, off the command thread: `transfer` runs on the
  // FTP worker (it touches neither the tree nor the project), then `finish`
  // completes the message here with its code. A client's transfer while another
  // client's is under way: "Tavo Device Busy". The message is passed on (empty)
  // unless an error code is returned.
  using FtpFinish = std::function<eTCP_RESULT(MessagePtr& message, eTCP_RESULT code)>;
  eTCP_RESULT eStartFtp(MessagePtr& message, FtpWorker::Transfer transfer, FtpFinish finish);
  // Whether a client's transfer is under way: another client's is busy.
  bool bClientFtpBusy() const { return m_u32ClientFtpId != 0; }
  // Writes through `write` (here), then uploads `selection.name` from `localFolder`
  // to the remote folder of the selection, which is checked before anything is
  // written; `finish` gets the upload's code.
  eTCP_RESULT eWriteAndUpload(MessagePtr& message, const FileSelection& selection,
                              const std::string& localFolder,
                              std::function<bool(MessagePtr&)> write, FtpFinish finish);

  TavoHeader header;  // the working header, reset or re-parsed for every message
  const FileSystem& files() const { return m_oFiles; }

 private:
  eTCP_RESULT eParseHeader(Message& message);
  eTCP_RESULT eDispatch(MessagePtr& message, const ThreadMsg& before);
  // A handler's step, its exceptions turned into the error reply.
  eTCP_RESULT eGuarded(MessagePtr& message, const ThreadMsg& before,
                       const std::function<eTCP_RESULT()>& step);
  bool bIsFtpReturn(const Message& message) const;
  eTCP_RESULT eFinishFtp(MessagePtr& message, const ThreadMsg& before);
  eTCP_RESULT eTakeEvaluationCredit(MessagePtr& message, const ThreadMsg& before);
  void vReturnEvaluationCredit(const Message& message);
  eTCP_RESULT eRecoverFromFailure(MessagePtr& message, const ThreadMsg& before, const char* what);
  void vFinish(MessagePtr& message);
  // `askedCommand`: for a request that named no command, the CMD its reply carries.
  void vFinishWithError(MessagePtr& message, eTCP_RESULT code,
                        const std::optional<std::string>& askedCommand);
  void vSend(MessagePtr& message);
  void vClearBusyOf(EnumMsgCmd cmd);
  // Hands a stopped run engine an empty project; nothing when it is not stopped.
  void vReleaseRunEngine();
  bool bConsumeReleaseAnswer(MessagePtr& message);
  void vQueueStartupRequest();
  // The browser half's part of a load: its settings are dropped before the load
  // request is filled, and applied from the open project when the answer came.
  // False (never an exception) when the open project cannot fill it.
  bool bFillLoadRequest(ProjectLifetimeOwner& owner, Message& message);
  eTCP_RESULT eProjectReplaced(MessagePtr& message);
  eTCP_RESULT eStandardAnswer(MessagePtr& message);
  bool bWriteProject(MessagePtr& message, const std::string& file);
  eTCP_RESULT eProjectSaved(MessagePtr& message, const FileSelection& selection, eTCP_RESULT code);
  // The chosen project file (in the projects folder, or below it) becomes the
  // project, named `name` when given.
  eTCP_RESULT eLoadProjectFile(MessagePtr& message, const std::string& local,
                               const std::string& name = std::string());
  // Opens the file, then stops the run engine (unless at start-up), makes it the
  // project and fills the request with it. False when it cannot be opened, with
  // the running project left as it was; never throws.
  bool projectLoad(const std::string& file, MessagePtr& message, const std::string& name = std::string());
  // A download waits for the evaluation side's answer to the request that took it
  // up: it replaces the card's file when the answer is good, and goes otherwise.
  void vKeepPendingDownload(const Message& request, std::unique_ptr<CardDownload> download);
  // False when the answer is good but its download could not replace the card's
  // file: the device runs what the card does not hold.
  bool bSettleDownload(const Message& answer);
  bool bFillWithEmptyProject(MessagePtr& message);
  void vProjectLoadingFinished(const MessagePtr& answer);
  // The font file behind the request's first `headerSize` bytes, to the evaluation side.
  eTCP_RESULT eForwardFont(MessagePtr& message, const boost::filesystem::path& file,
                           size_t headerSize);
  // The credit of a result file back to its proxy, with the save's code.
  void vAnswerResultFile(EnumThreadID proxy, unsigned code);

  const FileSystem& m_oFiles;
  Env& m_oEnv;
  WebVisualization::VisualizationARMImpl& m_oVisualization;
  const std::shared_ptr<Channel> m_poCommandChannel;
  GuardedProjectOwner& m_oProjectOwner;
  // Removes the working folders of the documents let go; declared before every
  // holder of one, so it removes theirs before its thread ends.
  ProjectWorkFolders::BackgroundRemoval m_oFolderRemoval;
  // The open project closes with the handler, so its folder is gone before the
  // process reports its exit; after the player's removal task (declared before
  // the player, so destroyed after it).
  struct ProjectCloser {
    GuardedProjectOwner& owner;
    ~ProjectCloser() { ProjectOwnerLock(owner)->close(); }
  } m_oProjectCloser{m_oProjectOwner};
  CommandHandlerTeachPlusPlay play;
  CommandHandlerTeachPlusRecord record;
  std::map<uint32_t, std::unique_ptr<std::queue<std::string>>> m_oPendingAttributes;
  const std::vector<std::string> m_oDeviceIdentifiers;
  std::shared_ptr<Channel> m_poProjectChangeChannel;  // channel 9
  NonBlockingSender m_oSender;  // every send on the command channel
  // Ids of the clients' requests on the evaluation side, each holding a credit.
  std::set<uint32_t> m_oOnEvaluation;

  std::array<GroupHandler, 16> m_aGroups;  // tests' replacements, by the command's top four bits
  bool m_bRunEngineStopped;                   // see bRunEngineStopped()
  uint32_t m_u32ReleaseId = 0;             // the release request on its way, 0 when none
  bool m_bStartProjectRefused = false;     // the start project could not be opened
  // The document a load replaced; its working folder goes once the reply is out.
  std::unique_ptr<Q_P_Project> m_poRetiredProject;
  bool m_bRetiredDue = false;  // the load's answer is handled
  // What completes each message on the FTP worker, by message id.
  std::map<uint32_t, FtpFinish> m_oFtpFinishes;
  std::map<uint32_t, std::unique_ptr<CardDownload>> m_oPendingDownloads;  // by the request's id
  // The name of each project file on its way to the evaluation side, by the
  // request's id: remembered for the start once the answer says it was taken.
  std::map<uint32_t, std::string> m_oLoadedNames;
  uint32_t m_u32ClientFtpId = 0;  // the client's message at the worker, 0 when none
  FtpWorker m_oFtp;               // last: its thread ends before the rest goes
};
