#pragma once
// Builds the process at start: the configuration, the message bus, the two
// visualization halves and the workers. Members are released in reverse order
// of declaration when main returns, after the workers were stopped.

#include <memory>

#include "environment/OmbrelArguments.h"
#include "runtime/ThreadManager.h"
#include "utils/Env.h"

class BoundedChannel;
class Channel;
struct EvaluationSide;
namespace Device {
class Manager;
}
namespace WebVisualization {
class VisualizationARMImpl;
class VisualizationDSPImpl;
}  // namespace WebVisualization

class Startup {
 public:
  Startup(int argc, char** argv);
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // The start-up steps in their fixed order; ends once the last worker runs.
  void run();
  ThreadManager& threads() { return threads_; }

 private:
  void printBanner();
  void writeRegistryEntry();
  void installSignalHandlers();
  void buildMessageBus();
  void startWorkers();

  int argc_;
  char** argv_;
  OmbrelArguments arguments_;
  // The clocks and folders every thread is handed.
  Env& env_ = Env::real();
  std::unique_ptr<Device::Manager> manager_;
  std::shared_ptr<Channel> commandChannel_;
  std::shared_ptr<Channel> evaluationChannel_;
  std::unique_ptr<BoundedChannel> teachPlusChannel_;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> browserHalf_;
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> evaluationHalf_;
  std::unique_ptr<EvaluationSide> evaluationSide_;  // the message agent's and the run engine's
  ThreadManager threads_;
};
