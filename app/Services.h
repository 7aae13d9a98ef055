#pragma once
// The one record of what the threads are handed: built by the start-up in its
// fixed order, each thread's object given the parts it uses when it is made.
// Owned by Startup, which outlives every worker; released in reverse order of
// declaration.
//
// Besides it the process keeps this state and no other. Each is process-wide
// because the device's interfaces or libraries name it, or because code with no
// object to be handed it (C functions, signal handlers, data-tree nodes) reaches it.
// A name in backticks is a piece of the file last named before it, f()::v the
// static v of f; after it, what it is and what guards it. scripts/process-state.py
// fails when this list and the code disagree.
// - named by every layer: in `environment/Environment.cpp` `g_oEnvEntry` (the
//   settings; its mutex), in `environment/Report.cpp` `g_oReport` (the status report;
//   its mutex), in `runtime/DataTree.cpp` `g_oDataTree` (the tree; g_RunMutex), in
//   `runtime/Semaphore.cpp` `g_RunMutex` (the tree's lock), in `TCP/NetworkState.h`
//   `g_eNetworkState` (the link states; atomic), in `MessageQueue/Exchange.cpp`
//   `g_exchange` (the channels by thread; made by the start-up before any worker, its
//   map under its mutex), in `runtime/DeviceState.cpp` `g_stDeviceState` and
//   `g_stTempDeviceState` (the state words; atomic);
// - the process's start and end: in `runtime/Semaphore.cpp` `g_tskMessageReady`,
//   `g_tskMainReady` and `g_tskDeviceReady` (the evaluation threads' start order), in
//   `runtime/Signals.cpp` `signalReceivedFlag` (the signal handler's; atomic), in
//   `runtime/ProcessClose.cpp` `g_u32SecondsToClose` and `bDoReboot` (a close asked
//   for by any thread: countdown and reboot; atomic) and `g_oExitLogs` (its exit
//   lines; their mutex);
// - the evaluation side: in `runtime/RunEnds.cpp` `g_oRunEnds` (runs of the tree,
//   counted by whoever runs it: run engine, playback, a command's re-run; its mutex),
//   in `evaluation/MessageAgent.cpp` `commandAgentChannel` (the message agent's
//   channel, which the C agents answer on; set by the start-up before the agent's
//   thread runs), in `evaluation/GeometryNodes.cpp` `scratchBox()::box` (the geometry
//   nodes' scratch box; g_RunMutex), in `evaluation/TcpIpcDirectSender.cpp` `g_ipMutex`,
//   `g_sIpToConnect` (under it) and `g_s32CommandPort` (atomic): the TCP output's
//   address and command port, set by the start-up, read by each output server a load
//   makes;
// - the visualization: in `visualization/VisualizationDSPImpl.cpp` `visualization_mtx`
//   and `armSync_mtx` (the evaluation half's locks) and `bench` (its timer, a stand-in
//   without state), in `visualization/VisualizationARMImpl.cpp` `testBench` (the
//   browser half's, likewise), in `visualization/FbbSerializerImage.cpp`
//   `FbbSerializer::serialize()::s_oTarget` (the image target's point node; g_RunMutex
//   and the visualization's lock);
// - what the C functions of the request API and the settings reach: in
//   `environment/EnvApi.cpp` `g_oNoticeMutex` and `g_oNoticeChannel` (the settings
//   notice channel of s8SetEnvData, under it), in `web/RequestTransport.cpp`
//   `displayChannel` (atomic loads and stores), in `web/RequestWaits.cpp`
//   `requestWaits()::waits` (the request API's waits; their mutex), `s_oCounterMutex`
//   and `s_oCounter` (the recording counter, under it), in `web/WebSitePages.cpp`
//   `u8rebootready` (the web pages' reboot byte; never written), in
//   `web/PasswordFile.cpp` `s_oFileMutex` (the password file's rewrites) and
//   `passwordLogins()::logins` (the logins read from it; their mutex), in
//   `web/ServerConfig.cpp` `config()::config` (the web settings; completed by the
//   start-up before any worker, then only read);
// - switches, counters and fixed facts: in `utils/Debug.cpp` `g_DebugMsgOn` (the
//   debug switch; never written in the process) and `g_bDeferred` (the deferred-line flag;
//   atomic), in `MessageQueue/Message.cpp` `Message::s_u32NextMessageId`,
//   `Message::s_u32NextAnonymousId` and `Message::s_bVexaloRouting` (the message ids
//   and the routing flag; atomic), in `TCP/jComHandlerBase.cpp`
//   `jComHandlerBase::s_u64MaxRequestSize` (the request bound; atomic), in
//   `TCP/jComHandlerTCP.cpp` `g_nextConnection` (the serials of every server's
//   connections; atomic), in `TCP/UdpAddresses.cpp` `UdpAddresses::s_oMutex`,
//   `UdpAddresses::m_oStatusSourceIP`, `UdpAddresses::m_oStatusBroadcastIP` and
//   `UdpAddresses::broadcastAddresses` (the UDP status and broadcast addresses, under
//   it), in `environment/ReportMemory.cpp` `g_pathMutex` and `g_memInfoPath` (the
//   meminfo path, for tests, under it), in `environment/FirmwareFactory.cpp`
//   `FirmwareFactory::m_DeviceContexts` (the firmware registry; the command thread's
//   alone), in `utils/FileSystemLayout.cpp` `FileSystem::executablePath` (the
//   program's path; set by the start-up before any worker);
// - the stand-ins', kept where the libraries they stand for keep theirs: in
//   `platform/idata/IData.cpp` `IData::m_manager` (the device manager; set by the
//   start-up before any worker), `IData::s_bIsOmbrel`, `IData::s_bConnectToDevice` and
//   `IData::s_bTeachPlusPlayMode` (the mode flags; atomic), `g_liveMutex` and `g_live`
//   (the live nodes, under it), in `platform/idata/HelpersIDataDigitalIO.h`
//   `HelpersIDataDigitalIO::s_bOutputReady` and `HelpersIDataDigitalIO::s_u64Clears`
//   (the digital IO pins' flags; atomic), in `platform/idata/IDataDevInput.h`
//   `IDataDevInput::s_bDoLongWaitOnce` (the input's long-wait switch; atomic), in
//   `platform/idata/IDataDevCom.h` `IDataDevCom::theSlot()::slot` (the output proxies'
//   slots, one per kind; each its mutex), in `platform/idata/IDataFactory.cpp`
//   `registry()::table` (the node classes by name; its mutex), in
//   `platform/device/DeviceGlobals.h` `globals()::instance` (Device::globals(), the
//   ready-pin levels; atomic), in `platform/idata/ProcessGlobals.cpp`
//   `globals()::instance` (the process-data block; the slot under its mutex, the
//   words atomic), in `platform/idata/Origins.cpp` `Origins::instance()::origins` (the
//   coordinate origins; g_RunMutex, the translation under its own mutex), in
//   `platform/idata/TeachPlusRecord.cpp` `getTPRecord()::record` (the teach-plus
//   record; atomic words);
// - singletons made on first use: in `environment/PersistentEnvironment.cpp`
//   `cPersistentEnvironment::Instance()::instance` (the environment file; its mutex,
//   taken after g_oEnvEntry's), in `utils/RealEnv.cpp` `RealEnv::process()::env` (the
//   real Env; rooted by the start-up before any worker), in
//   `project/ProjectWorkFolders.cpp` `folders()::instance` (the project working
//   folders: this process's locked folder in each TMPDIR used, the stale folders the
//   start set aside until it hands them over, and the living BackgroundRemoval's
//   remover, whose REMOVER thread the command thread's handler owns; all under its
//   mutex), in `utils/Log.cpp` `internIdentity()::identities` (the log's identities;
//   their mutex) and `logMutex()::m` (the log's line mutex), in
//   `platform/ftp/FtpClient.cpp` `vInitCurlOnce()::once` (libcurl's one-time set-up);
// - the one object that callbacks without a handle reach: in
//   `teachplus/CommandHandlerTeachPlusRecord.cpp` `pCHTPR` (the teach-plus recorder;
//   atomic), in `teachplus/RemoveRecordAsyncTask.cpp` `g_poLast` (the last
//   record-removal task; atomic), in `project/Q_P_Project.cpp`
//   `Q_P_Project::projNameNotification` (the project name notification; the name
//   under its own mutex, the pointer replaced by no thread of the process);
// - the working folder: the one the process started in, which nothing changes.
//   Only the start-up resolves against it (the program's path). FileSystem::current_path,
//   called by the command thread's project, font, configuration and result-file
//   commands (the start project among them) and by the FTP worker's result uploads,
//   only tests that a folder can be entered; every name those threads open is joined to
//   an absolute folder of the layout first, so none depends on where another left it.
// libKestrel and its logging stand-in keep their own, in the process that loads
// them: in `plugin/FrameWait.cpp` `steadyWaitClock()::clock` (the steady clock;
// no state), in `plugin/Kestrel.cpp` `Kestrel::getXZI_Test()::profile` (the test
// profile's motion; its mutex), in `platform/stelog/SystemLogger.cpp`
// `SystemLogger::getInstance()::instance` (the logger; its mutex).

#include <memory>

#include "TCP/EndpointSettings.h"
#include "utils/Env.h"

class BoundedChannel;
class Channel;
class GuardedProjectOwner;
class MsClock;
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
  // The one clock both visualization halves time by; it outlives them.
  std::shared_ptr<const MsClock> visualizationClock;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> browserHalf;
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> evaluationHalf;
  // The open project: the command thread's, read by the evaluation side's playback.
  std::unique_ptr<GuardedProjectOwner> projectOwner;
  std::unique_ptr<EvaluationSide> evaluationSide;  // the message agent's and the run engine's
};

// The notice slots, the settings reader, the exchange, the channels, the visualization clock and
// the two halves it times, the project owner and what the evaluation side shares, in that order;
// call with the environment built.
void buildMessageBus(Services& services);
