/*
 * Runs the message agent as a thread of its own, passing setup and done on to it with a log line
 * each. The channel is shared between this wrapper and the agent, which lets a close event reach
 * the agent's waits from outside.
 */
#include "evaluation/cThread_MessageAgent.h"

#include "MessageQueue/Channels/Channel.h"
#include "runtime/ThreadManager.h"
#include "utils/Debug.h"

// `channel` is copied into m_channel before it is moved into the agent. Members are initialised in
// the order of their declaration, so m_channel must stay declared before m_agent.
cThread_MessageAgent::cThread_MessageAgent(std::shared_ptr<Channel> channel,
                                           BoundedChannel& teachPlusChannel,
                                           WebVisualization::VisualizationDSPImpl& dsp,
                                           EnumThreadID id, EvaluationSide& side)
    : IRunnable(id),
      m_channel(channel),
      m_threadId(id),
      m_agent(std::move(channel), teachPlusChannel, dsp, side) {}

void cThread_MessageAgent::setup() {
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_threadId));
  m_agent.setup();
}

void cThread_MessageAgent::done() {
  m_agent.done();
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_threadId));
}

void cThread_MessageAgent::onCloseEvent() { m_channel->close(); }

void startMessageAgentThread(ThreadManager& threads, const std::shared_ptr<Channel>& channel,
                             BoundedChannel& teachPlusChannel,
                             WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  threads.createThread(std::make_shared<cThread_MessageAgent>(channel, teachPlusChannel, dsp,
                                                              E_THREAD_MESSAGE_AGENT, side),
                       0);
}
