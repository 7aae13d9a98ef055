/*
 * Builds a channel from the inside out: the inbox, the Dispatcher that binds it under the id, and
 * the Routing that callers hold. Each layer owns the next, so dropping the Routing also unbinds
 * the id.
 */
#include "MessageQueue/Channels/ChannelFactory.h"

#include "MessageQueue/Channels/BoostQueue.h"
#include "MessageQueue/Channels/Dispatcher.h"
#include "MessageQueue/Channels/Routing.h"

std::shared_ptr<Channel> createBoostChannel(const std::shared_ptr<Exchange>& exchange, EnumThreadID id) {
  auto inbox = std::make_shared<BoostQueue>(BoostQueue::DEFAULT_CAPACITY);
  auto dispatcher = std::make_shared<Dispatcher>(exchange, id, std::move(inbox));
  return std::make_shared<Routing>(id, std::move(dispatcher));
}

std::shared_ptr<Channel> createAnonymousBoostChannel(const std::shared_ptr<Exchange>& exchange) {
  return createBoostChannel(exchange, Message::generateNextAnonymousThreadId());
}
