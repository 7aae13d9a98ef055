#pragma once
// The command thread's channel, through which other threads send it notices. Set
// by the command thread when it is built; empty until then.

#include <memory>
#include <mutex>

class Channel;

class CommandChannelPointer {
 public:
  // Any thread.
  void set(std::shared_ptr<Channel> channel);
  void reset() { set(nullptr); }
  // Empty while no command thread exists.
  std::shared_ptr<Channel> get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Channel> channel_;  // guarded by mutex_
};

extern CommandChannelPointer commandHandlerChannel;
