/*
 * Lets threads swap and fetch one shared channel under a mutex.
 */
#include "commands/CommandChannel.h"

CommandChannelPointer commandHandlerChannel;

void CommandChannelPointer::set(std::shared_ptr<Channel> channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  channel_ = std::move(channel);
}

std::shared_ptr<Channel> CommandChannelPointer::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller's copy keeps the channel alive past a later reset.
  return channel_;
}
