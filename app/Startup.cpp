#include "app/Startup.h"

#include <csignal>

#include <boost/filesystem/operations.hpp>

#include "app/ProtocolEndpoints.h"
#include "app/WebServer.h"
#include "commands/CardDownload.h"
#include "evaluation/EvaluationSide.h"
#include "commands/cThread_CommandHandler.h"
#include "evaluation/cThread_MessageAgent.h"
#include "evaluation/cThread_RunEngine.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/InitEnvironment.h"
#include "environment/StartupEnvironment.h"
#include "platform/device/Manager.h"
#include "platform/device/RegistryEntry.h"
#include "platform/idata/IData.h"
#include "project/ExtractedArchiveTemporaryProject.h"
#include "project/ProjectWorkFolders.h"
#include "runtime/DeviceState.h"
#include "runtime/Signals.h"
#include "utils/Debug.h"
#include "utils/RealEnv.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization/VisualizationDSPImpl.h"
#include "web/ServerConfig.h"

namespace {

void setupIDataFlags(const OmbrelArguments& arguments, Device::Manager& manager) {
  IData::setDeviceManager(manager);
  IData::setIsOmbrel(true);
  if (arguments.noscanner) IData::setConnectToDevice(false);
  if (arguments.localhost) IData::setConnectToDevice(false);
}

// The device's folders: the one named on the command line below the vendor
// folder, the card, and TMPDIR (or /tmp) as the temporary folder.
EnvRoots deviceRoots(const OmbrelArguments& arguments) {
  EnvRoots roots = EnvRoots::below("/", arguments.deviceFolder);
  boost::system::error_code ec;
  const boost::filesystem::path temporary = boost::filesystem::temp_directory_path(ec);
  if (!ec) roots.tempParent = temporary;
  return roots;
}

}  // namespace

Startup::Startup(int argc, char** argv) : argc_(argc), argv_(argv), services_(RealEnv::process()) {}

Startup::~Startup() {
  // Workers first (already stopped), then the evaluation half before the browser half.
  threads_.stopAll();
  services_.evaluationHalf.reset();
  services_.browserHalf.reset();
}

void Startup::run() {
  printBanner();
  prepareStartup(argc_, argv_, arguments_);
  RealEnv::process().setRoots(deviceRoots(arguments_));
  prepareFolders(services_.env.files());
  // Downloads and saves a killed run left are hidden from every listing and
  // would stay; another process's under way on the same card stay.
  CardDownload::removeLeftovers(services_.env.files());
  ExtractedArchiveTemporaryProject::removeUnfinishedSaves(services_.env.files().projectsPath());
  initServerConfig(services_.env.files());
  services_.manager = std::make_unique<Device::Manager>(services_.env);
  s32InitEnvironment(arguments_, services_.env.files(), services_.manager.get());
  setupIDataFlags(arguments_, *services_.manager);
  printStartupSummary(arguments_);
  writeRegistryEntry();
  // What killed runs extracted is of no use to anyone; a running one keeps its
  // own. Only moved here: removing thousands of files would delay the ports.
  ProjectWorkFolders::setAsideStale();
  installSignalHandlers();
  buildMessageBus(services_);
  startWorkers();
  ProjectWorkFolders::removeSetAside();
}

void Startup::printBanner() {
  debugPrintf("*****************************************************");
  debugPrintf("*       Brevant ARM side application           *");
  debugPrintf("*****************************************************");
}

void Startup::writeRegistryEntry() {
  Device::RegistryEntry entry;
  entry.text1 = "lumtrak-1";
  entry.text2 = "lumtrak-1";
  entry.integer1 = 15;
  entry.integer2 = 3;
  entry.text5 = "-";
  entry.text9 = "-";
  entry.text15 = "-";
  {
    EnvLockGuard lock(g_oEnvEntry);
    entry.text10 = g_oEnvEntry.getValueByName("ethaddr");
  }
  services_.manager->writeRegistryEntry(entry);
  if (!services_.manager->saveRegistry()) {
    setDeviceStateBits(DEVICE_STATE_WARNING);
    debugPrintf("State: Warning (device registry not saved)");
  }
}

void Startup::installSignalHandlers() {
  // A peer that goes away must cost a failed write, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  registerSignalHandler();
}

void Startup::startWorkers() {
  Services& s = services_;
  // Before any project load can make a result-output server.
  setResultOutputAddress();
  // Creation order is stop order.
  startCommandThread(threads_, s.commandChannel, *s.browserHalf, arguments_.deviceIdentifiers,
                     *s.projectOwner, s.env.files(), s.env);
  // The evaluation side runs on the device platform only.
  if (!bIsLocalHost()) {
    startMessageAgentThread(threads_, s.evaluationChannel, *s.teachPlusChannel, *s.evaluationHalf,
                            *s.evaluationSide);
    startRunEngineThread(threads_, *s.teachPlusChannel, *s.evaluationHalf, *s.manager,
                         arguments_.noscanner, *s.evaluationSide);
  }
  startProtocolEndpoints(threads_, s.endpointSettings, s.env, *s.notices);
  // The web server, last, on every platform but the PC-hosted one.
  if (!bIsLocalHost()) startWebServer(threads_, *s.browserHalf, s.env);
}
