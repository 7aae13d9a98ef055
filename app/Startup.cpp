#include "app/Startup.h"

#include <csignal>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "app/ProtocolEndpoints.h"
#include "app/WebServer.h"
#include "evaluation/EvaluationSide.h"
#include "commands/cThread_CommandHandler.h"
#include "evaluation/cThread_MessageAgent.h"
#include "evaluation/cThread_RunEngine.h"
#include "environment/EnvApi.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/InitEnvironment.h"
#include "environment/StartupEnvironment.h"
#include "platform/device/Manager.h"
#include "platform/device/RegistryEntry.h"
#include "platform/idata/IData.h"
#include "project/ProjectWorkFolders.h"
#include "runtime/DeviceState.h"
#include "runtime/Signals.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"
#include "utils/Debug.h"
#include "visualization/VisualizationARMImpl.h"
#include "web/RequestApi.h"
#include "web/RequestWaits.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

// Credits of the teach-plus sender over the evaluation channel.
constexpr uint32_t kTeachPlusCredits = 5;

void setupIDataFlags(const OmbrelArguments& arguments, Device::Manager& manager) {
  IData::setDeviceManager(manager);
  IData::setIsOmbrel(true);
  if (arguments.noscanner) IData::setConnectToDevice(false);
  if (arguments.localhost) IData::setConnectToDevice(false);
}

}  // namespace

Startup::Startup(int argc, char** argv) : argc_(argc), argv_(argv) {}

Startup::~Startup() {
  // Workers first (already stopped), then the evaluation half before the browser half.
  threads_.stopAll();
  evaluationHalf_.reset();
  browserHalf_.reset();
}

void Startup::run() {
  printBanner();
  prepareStartup(argc_, argv_, arguments_);
  manager_ = std::make_unique<Device::Manager>(env_);
  s32InitEnvironment(arguments_, manager_.get());
  setupIDataFlags(arguments_, *manager_);
  printStartupSummary(arguments_);
  writeRegistryEntry();
  // What killed runs extracted is of no use to anyone; a running one keeps its own.
  ProjectWorkFolders::removeStale();
  installSignalHandlers();
  buildMessageBus();
  startWorkers();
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
  manager_->writeRegistryEntry(entry);
  if (!manager_->saveRegistry()) {
    setDeviceStateBits(DEVICE_STATE_WARNING);
    debugPrintf("State: Warning (device registry not saved)");
  }
}

void Startup::installSignalHandlers() {
  // A peer that goes away must cost a failed write, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  registerSignalHandler();
}

namespace {

// The browser half reaches the command thread through the request API, as the web
// server's requests.
void connectBrowserHalf(WebVisualization::VisualizationARMImpl& browser) {
  constexpr EnumThreadID web = E_THREAD_WEBSERVER;
  WebVisualization::CommandRequests requests;
  requests.loadProject = [](const std::string& file) { return s32system_LoadProject(file.c_str(), web); };
  requests.saveProject = [](const std::string& file) { return s32system_SaveProject(file.c_str(), web); };
  requests.trigger = [] { return s32system_Trigger(web); };
  requests.saveUserImage = [](const std::vector<uint8_t>& bytes, const std::string& name) {
    return s32system_SaveUserImage(bytes, name, web);
  };
  requests.getUserImage = [](std::vector<uint8_t>& bytes, const std::string& name) {
    return s32system_GetUserImage(bytes, name, web);
  };
  browser.setCommandRequests(std::move(requests));
  browser.setImageDeleter(system_DeleteImage);
  // The recording progress asked by the web pages.
  vSetDownloadCounter(getDownloadCounter);
}

}  // namespace

void Startup::buildMessageBus() {
  g_exchange = std::make_shared<Exchange>();
  commandChannel_ = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  vSetSettingsNoticeChannel(commandChannel_);
  evaluationChannel_ = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
  teachPlusChannel_ = std::make_unique<BoundedChannel>(evaluationChannel_, kTeachPlusCredits);
  browserHalf_ = std::make_unique<WebVisualization::VisualizationARMImpl>(commandChannel_);
  connectBrowserHalf(*browserHalf_);
  evaluationHalf_ = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluationChannel_);
  evaluationSide_ = std::make_unique<EvaluationSide>(env_);
}

void Startup::startWorkers() {
  // Before any project load can make a result-output server.
  setResultOutputAddress();
  // Creation order is stop order.
  startCommandThread(threads_, commandChannel_, *browserHalf_, arguments_.deviceIdentifiers);
  // The evaluation side runs on the device platform only.
  if (!bIsLocalHost()) {
    startMessageAgentThread(threads_, evaluationChannel_, *teachPlusChannel_, *evaluationHalf_,
                            *evaluationSide_);
    startRunEngineThread(threads_, *teachPlusChannel_, *evaluationHalf_, *manager_,
                         arguments_.noscanner, *evaluationSide_);
  }
  startProtocolEndpoints(threads_, env_);
  // The web server, last, on every platform but the PC-hosted one.
  if (!bIsLocalHost()) startWebServer(threads_, *browserHalf_);
}
