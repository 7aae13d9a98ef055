#pragma once
// The one record of what the threads are handed: built by the start-up in its
// fixed order, each thread's object given the parts it uses when it is made.
// Owned by Startup, which outlives every worker; released in reverse order of
// declaration. Besides it the process keeps only the globals every layer names
// (g_oEnvEntry, g_oReport, g_oDataTree, g_RunMutex, g_eNetworkState, g_exchange).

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
