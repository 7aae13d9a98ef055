#pragma once
// The one record of what the threads are handed: built by the start-up in its
// fixed order, each thread's object given the parts it uses when it is made.
// Owned by Startup, which outlives every worker; released in reverse order of
// declaration.
//
// Besides it the process keeps this state and no other. Each is process-wide
// because the device's interfaces or libraries name it, or because code with no
// object to be handed it (C functions, signal handlers, data-tree nodes) reaches it:
// - named by every layer: g_oEnvEntry (settings), g_oReport (status report),
//   g_oDataTree and g_RunMutex (the tree and its lock), g_eNetworkState (link
//   states), g_exchange (the channels by thread), g_stDeviceState and
//   g_stTempDeviceState (the state words);
// - the process's start and end: g_tskMessageReady, g_tskMainReady and
//   g_tskDeviceReady (the evaluation threads' start order), signalReceivedFlag
//   (the signal handler's), g_u32SecondsToClose, bDoReboot and g_oExitLogs (a close
//   asked for by any thread: countdown, reboot, exit lines);
// - the evaluation side: g_oRunEnds (runs of the tree, counted by whoever runs it:
//   run engine, playback, a command's re-run), commandAgentChannel (the message
//   agent's channel, which the C agents answer on), visualization_mtx, armSync_mtx
//   and bench (the evaluation half's locks and timer), testBench (the browser
//   half's), the TCP output's address and command port (TcpIpcDirectSender.cpp: set
//   by the start-up, read by each output server a load makes);
// - what the C functions of the request API and the settings reach: the settings
//   notice channel of s8SetEnvData (EnvApi.cpp), displayChannel, the recording
//   counter and the waits (requestWaits()), u8rebootready (the web pages' reboot
//   byte), the password file's mutex (PasswordFile.cpp);
// - switches, counters and fixed facts: g_DebugMsgOn and the held-line flag
//   (Debug.cpp), the message ids and routing flag (Message), the request bound
//   (jComHandlerBase), the UDP status and broadcast addresses (UdpAddresses), the
//   meminfo path (ReportMemory.cpp, for tests), the firmware registry
//   (FirmwareFactory), the program's path (FileSystem::executablePath);
// - the stand-ins', kept where the libraries they stand for keep theirs: IData's
//   manager, mode flags and live nodes, the digital IO pins' flags, the input's
//   long-wait switch, the output proxies' slots (IDataDevCom), the node classes by
//   name (IDataFactory.cpp), Device::globals(), ProcessGlobals' globals(),
//   Origins::instance(), the teach-plus record (getTPRecord());
// - singletons made on first use: cPersistentEnvironment::Instance() (the
//   environment file), RealEnv::process() (the real Env, rooted by the start-up),
//   serverConfig() (the web settings, completed by the start-up), passwordLogins(),
//   the project working folders (ProjectWorkFolders.cpp), the log's identities and
//   line mutex (Log.cpp), libcurl's one-time set-up (FtpClient.cpp), the geometry
//   nodes' scratch box (GeometryNodes.cpp), the image target of the visualization
//   (FbbSerializerImage.cpp);
// - the one object that callbacks without a handle reach: the teach-plus recorder
//   (pCHTPR), the last record-removal task (RemoveRecordAsyncTask.cpp), the project
//   name notification (Q_P_Project);
// - read-only once made: the enumeration tables (Enums.cpp), the variable tables
//   (VariableTable.cpp), the layout's file names (FileSystemLayout.cpp);
// - the working folder: the one the process started in, which nothing changes.
//   Only the start-up resolves against it (the program's path). FileSystem::current_path,
//   called by the command thread's project, font, configuration and result-file
//   commands (the start project among them) and by the FTP worker's result uploads,
//   only tests that a folder can be entered; every name those threads open is joined to
//   an absolute folder of the layout first, so none depends on where another left it.
// libKestrel and its logging stand-in (SystemLogger) keep their own, in its process.

#include <memory>

#include "TCP/EndpointSettings.h"
#include "utils/Env.h"

class BoundedChannel;
class Channel;
class GuardedProjectOwner;
class NoticeSlots;
struct EvaluationSide;
namespace Device {
class Manager;
}
namespace WebVisualization {
class VisualizationARMImpl;
class VisualizationDSPImpl;
}  // namespace WebVisualization

struct Services {
  explicit Services(Env& e);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The clocks and folders every thread is handed.
  Env& env;
  // The command servers' notices, posted by the evaluation side.
  std::unique_ptr<NoticeSlots> notices;
  std::unique_ptr<Device::Manager> manager;
  // How the endpoints read the settings they follow while they run.
  EndpointSettingReader endpointSettings;
  std::shared_ptr<Channel> commandChannel;
  std::shared_ptr<Channel> evaluationChannel;
  std::unique_ptr<BoundedChannel> teachPlusChannel;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> browserHalf;
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> evaluationHalf;
  // The open project: the command thread's, read by the evaluation side's playback.
  std::unique_ptr<GuardedProjectOwner> projectOwner;
  std::unique_ptr<EvaluationSide> evaluationSide;  // the message agent's and the run engine's
};

// The notice slots, the settings reader, the exchange, the channels, the two visualization halves,
// the project owner and what the evaluation side shares, in that order; call with the environment
// built.
void buildMessageBus(Services& services);
