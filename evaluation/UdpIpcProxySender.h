#pragma once
// The proxy of a project's UDP output: each pending text goes to the UDP endpoint,
// which broadcasts it to port 32002 and returns the credit. At most five texts are
// in flight; one more is dropped and counted.

#include <memory>
#include <string>

#include "MessageQueue/BoundedChannel.h"
#include "evaluation/DebugInfoProxy.h"
#include "platform/idata/IUdp.h"

class UdpIpcProxySender : public IUdp, public ICreditSender {
 public:
  explicit UdpIpcProxySender(std::shared_ptr<Channel> channel);

  void sendData(const std::string& text) override { m_oPending = text; }
  void replyReceived() override { m_oChannel.replyReceived(); }
  void runStateMachine() override;
  const BoundedChannel& boundedChannel() const override { return m_oChannel; }

 private:
  BoundedChannel m_oChannel;  // its credits are atomic: returns come from the agent
  std::string m_oPending;     // evaluation side only
};
