#include "commands/cThread_CommandHandler.h"

#include "MessageQueue/Channels/Channel.h"
#include "runtime/ThreadManager.h"
#include "utils/Debug.h"
#include "web/RequestWaits.h"

cThread_CommandHandler::cThread_CommandHandler(std::shared_ptr<Channel> channel,
                                               WebVisualization::VisualizationARMImpl& visualization,
                                               EnumThreadID id,
                                               const std::vector<std::string>& deviceIdentifiers,
                                               GuardedProjectOwner& owner, const FileSystem& files,
                                               Env& env)
    : IRunnable(id),
      m_poChannel(std::move(channel)),
      m_eThreadId(id),
      m_oDeviceIdentifiers(deviceIdentifiers),
      m_oHandler(visualization, m_poChannel, m_oDeviceIdentifiers, owner, files, env) {}

cThread_CommandHandler::~cThread_CommandHandler() = default;

void cThread_CommandHandler::setup() {
  requestWaits().reopen();
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_eThreadId));
}

void cThread_CommandHandler::loop() {
  // With sends waiting for room the receive gives up after the idle pause, so
  // they are retried; otherwise it waits for the next message.
  m_oHandler.flushPendingSends();
  MessagePtr message;
  if (m_oHandler.bHasPendingSends()) {
    message = m_poChannel->receiveMessageFor(std::chrono::microseconds(kRetryPauseUs));
  } else {
    m_oNextRequestSpin.spin(*m_poChannel);
    message = m_poChannel->receiveMessageBlocking();
  }
  if (!message) return;
  m_oHandler.eCommandHandlerTAVO(message);
  // What the handler did not pass on ends here.
  message.reset();
  m_oHandler.vDropRetiredProject();
}

void cThread_CommandHandler::done() {
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_eThreadId));
}

void cThread_CommandHandler::onCloseEvent() {
  m_poChannel->close();
  // The evaluation side is stopped at the same time: its answer may never come.
  m_oHandler.vClose();
  // Nobody is left to answer the request API: its waits end, new calls fail.
  requestWaits().close();
}

void startCommandThread(ThreadManager& threads, const std::shared_ptr<Channel>& commandChannel,
                        WebVisualization::VisualizationARMImpl& visualization,
                        const std::vector<std::string>& deviceIdentifiers, GuardedProjectOwner& owner,
                        const FileSystem& files, Env& env) {
  threads.createThread(std::make_shared<cThread_CommandHandler>(
                           commandChannel, visualization, E_THREAD_COMMAND, deviceIdentifiers, owner,
                           files, env),
                       0);
}
