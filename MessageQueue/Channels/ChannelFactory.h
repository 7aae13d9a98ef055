#pragma once
// Thread channels: a Routing over a Dispatcher over a BoostQueue of 20 messages,
// registered in the exchange until the last holder lets go.

#include <memory>

#include "MessageQueue/Channels/Channel.h"

class Exchange;

std::shared_ptr<Channel> createBoostChannel(const std::shared_ptr<Exchange>& exchange, EnumThreadID id);

// A reply channel under a generated id (64..127, reused after 64 more channels).
std::shared_ptr<Channel> createAnonymousBoostChannel(const std::shared_ptr<Exchange>& exchange);
