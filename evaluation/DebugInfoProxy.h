#pragma once
// Debug lines of the output proxies. A proxy that sends through a credit-limited
// sender shows that sender's figures, any other proxy "N/A".

#include <memory>
#include <string>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Message.h"

// Implemented by the output proxies that send through a BoundedChannel.
class ICreditSender {
 public:
  virtual const BoundedChannel& boundedChannel() const = 0;

 protected:
  ~ICreditSender() = default;
};

// Appends the line of `label` + "(Proxy)": the figures of `proxy` when it is a
// `Sender` (which has boundedChannel()), otherwise "N/A".
template <typename Sender, typename IProxy>
void appendDebugInfoProxy(Message& message, const std::string& label,
                          const std::shared_ptr<IProxy>& proxy) {
  const std::string tag = label + "(Proxy)";
  if (const auto* sender = dynamic_cast<const Sender*>(proxy.get())) {
    appendDebugInfo(message, tag, sender->boundedChannel());
  } else {
    appendDebugString(message, tag, "N/A");
  }
}
