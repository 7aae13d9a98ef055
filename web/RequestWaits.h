#pragma once
// The reply channels of the request-API calls now waiting, so that shutdown can end
// every wait at once, and the longest wait. Safe for any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "utils/Mutex.h"

class Channel;
class Exchange;

class RequestWaits {
 public:
  // Longer than the slowest command (a project load from the FTP server).
  static constexpr std::chrono::milliseconds kDefaultTimeout{120000};

  // A fresh reply channel, registered until release(); empty once closed.
  std::shared_ptr<Channel> open(const std::shared_ptr<Exchange>& exchange);
  void release(const std::shared_ptr<Channel>& channel);
  // Ends every wait (a reply already queued is still taken) and refuses new calls.
  void close();
  // Takes calls again (a new start of the command side, tests).
  void reopen();

  std::chrono::milliseconds timeout() const;
  void setTimeout(std::chrono::milliseconds timeout);

 private:
  mutable Mutex m_oMutex;
  bool m_bClosed GUARDED_BY(m_oMutex) = false;
  std::set<std::shared_ptr<Channel>> m_oWaiting GUARDED_BY(m_oMutex);
  std::chrono::milliseconds m_oTimeout GUARDED_BY(m_oMutex) = kDefaultTimeout;
};

// The process's waits; the command thread closes them when it stops.
RequestWaits& requestWaits();

// The samples a teach-plus recording still has to take (0 when none runs), for
// s32system_GlobalTeachGetState; set by the owner of the recorder.
void vSetDownloadCounter(std::function<int()> counter);
int s32GetDownloadCounter();
