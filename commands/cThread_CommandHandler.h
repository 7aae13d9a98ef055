#pragma once
// The command thread: takes each message of the command channel and has the
// CommandHandler deal with it.

#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/Channels/AdaptiveSpin.h"
#include "commands/CommandHandler.h"
#include "runtime/IRunnable.h"

class Channel;
class ThreadManager;

class cThread_CommandHandler : public IRunnable {
 public:
  // How long a receive waits while sends wait for room: the workers' idle pause.
  static constexpr int64_t kRetryPauseUs = 6000;

  cThread_CommandHandler(std::shared_ptr<Channel> channel,
                         WebVisualization::VisualizationARMImpl& visualization, EnumThreadID id,
                         const std::vector<std::string>& deviceIdentifiers,
                         GuardedProjectOwner& owner, const FileSystem& files, Env& env);
  ~cThread_CommandHandler() override;

  void setup() override;
  void loop() override;
  void done() override;
  // Closing the channels ends a blocking receive and the wait for the run
  // engine's stop.
  void onCloseEvent() override;

  // For wiring group handlers before the thread starts.
  CommandHandler& handler() { return m_oHandler; }

 private:
  std::shared_ptr<Channel> m_poChannel;
  const EnumThreadID m_eThreadId;
  const std::vector<std::string> m_oDeviceIdentifiers;
  CommandHandler m_oHandler;
  // A client mostly sends its next request as soon as it has read the reply;
  // a paced one does not, and then the spin stops being tried.
  AdaptiveSpin m_oNextRequestSpin{std::chrono::microseconds(200), std::chrono::microseconds(100)};
};

// Start-up: creates and starts the command thread (E_THREAD_COMMAND) on channel 8.
// The browser half must outlive the thread.
void startCommandThread(ThreadManager& threads, const std::shared_ptr<Channel>& commandChannel,
                        WebVisualization::VisualizationARMImpl& visualization,
                        const std::vector<std::string>& deviceIdentifiers, GuardedProjectOwner& owner,
                        const FileSystem& files, Env& env);
