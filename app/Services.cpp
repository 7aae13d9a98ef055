/*
 * Creates the objects that the program's threads share and wires them together in buildMessageBus.
 * The exchange precedes the command and evaluation channels made from it, the visualization halves
 * are built on those channels, and the evaluation side comes last. Several objects are given
 * others held in Services without owning them, so the order of the steps is also an order of
 * dependence.
 */
#include "app/Services.h"

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "TCP/NoticeSlots.h"
#include "environment/EnvApi.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "evaluation/EvaluationSide.h"
#include "platform/device/Manager.h"
#include "project/GuardedProjectOwner.h"
#include "teachplus/CommandHandlerTeachPlusRecord.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization/VisualizationDSPImpl.h"
#include "web/RequestApi.h"
#include "web/RequestWaits.h"

namespace {

// Credits of the teach-plus sender over the evaluation channel.
constexpr uint32_t kTeachPlusCredits = 5;

// The result is a string of its own, usable after the lock is released.
std::string envValue(const std::string& key) {
  EnvLockGuard lock(g_oEnvEntry);
  return g_oEnvEntry.getValueByName(key);
}

// The browser half reaches the command thread through the request API, as the web
// server's requests.
WebVisualization::CommandRequests browserRequests() {
  // Passed along with the requests that take a sender id; system_DeleteImage takes none and is
  // handed over directly.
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
  requests.deleteImage = system_DeleteImage;
  return requests;
}

}  // namespace

Services::Services(Env& e) : env(e) {}
// Defined here, where the headers of the owned types are included: a unique_ptr needs the complete
// type to destroy its object.
Services::~Services() = default;

void buildMessageBus(Services& services) {
  services.notices = std::make_unique<NoticeSlots>();
  // Readers of endpoint settings go through this function, so each lookup takes the environment
  // lock and sees the value current at that moment.
  services.endpointSettings = envValue;
  g_exchange = std::make_shared<Exchange>();
  services.commandChannel = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  // The C functions of the environment have no object to be handed it.
  vSetSettingsNoticeChannel(services.commandChannel);
  services.evaluationChannel = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
  // Wraps the evaluation channel, which therefore has to exist already.
  services.teachPlusChannel =
      std::make_unique<BoundedChannel>(services.evaluationChannel, kTeachPlusCredits);
  services.visualizationClock = std::make_shared<SteadyMsClock>();
  services.browserHalf = std::make_unique<WebVisualization::VisualizationARMImpl>(
      services.commandChannel, browserRequests(), services.env.files(), services.visualizationClock);
  // The recording progress asked by the web pages.
  vSetDownloadCounter(getDownloadCounter);
  // This half is given the clock without a share in its ownership, unlike the browser half, so
  // Services has to keep the clock alive for as long as this half may use it.
  services.evaluationHalf =
      std::make_unique<WebVisualization::VisualizationDSPImpl>(services.evaluationChannel,
                                                               *services.visualizationClock);
  services.projectOwner = std::make_unique<GuardedProjectOwner>();
  // The two get() pointers carry no ownership: the project owner and the notices must be built
  // before the evaluation side and outlive its use of them.
  services.evaluationSide =
      std::make_unique<EvaluationSide>(services.env, services.projectOwner.get(),
                                       services.notices.get());
}
