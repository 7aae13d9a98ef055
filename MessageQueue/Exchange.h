#pragma once
// The process's registry from thread id to the inbox of that thread. It refers to
// channels weakly: a channel lives as long as its owner holds it.

#include <map>
#include <memory>
#include <mutex>

#include "MessageQueue/Enums.h"
#include "utils/Mutex.h"

class Channel;

class Exchange {
 public:
  // False (and an error line) when `id` is bound already; the first binding stays.
  bool bind(EnumThreadID id, const std::shared_ptr<Channel>& channel);
  void unbind(EnumThreadID id);
  // Empty when `id` is unbound (with an error line) or its channel is gone.
  std::shared_ptr<Channel> findChannel(EnumThreadID id);

 private:
  RecursiveMutex m_oMutex;
  std::map<EnumThreadID, std::weak_ptr<Channel>> m_oChannels GUARDED_BY(m_oMutex);
};

// The process's exchange, made by the process entry before any channel.
extern std::shared_ptr<Exchange> g_exchange;
