#pragma once
// The message agent's thread (E_THREAD_MESSAGE_AGENT).

#include <memory>

#include "evaluation/MessageAgent.h"
#include "runtime/IRunnable.h"

class ThreadManager;

class cThread_MessageAgent : public IRunnable {
 public:
  cThread_MessageAgent(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                       WebVisualization::VisualizationDSPImpl& dsp, EnumThreadID id,
                       EvaluationSide& side);

  void setup() override;
  void loop() override { m_agent.loop(); }
  void done() override;
  // Closing the channel ends the agent's idle wait and every later one.
  void onCloseEvent() override;

  MessageAgent& agent() { return m_agent; }

 private:
  const std::shared_ptr<Channel> m_channel;
  const EnumThreadID m_threadId;
  MessageAgent m_agent;
};

// Start-up: creates and starts the message agent on the evaluation channel (13).
// The teach-plus sender, the evaluation half and `side` must outlive the thread.
void startMessageAgentThread(ThreadManager& threads, const std::shared_ptr<Channel>& channel,
                             BoundedChannel& teachPlusChannel,
                             WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side);
