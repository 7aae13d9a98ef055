#pragma once
// The FTP session on a thread of its own. A transfer to a slow or silent server
// takes tens of seconds; on the command thread it would hold every endpoint.
// The command thread hands over a message with its transfer and goes on; the
// message comes back through the command channel when the transfer ended, its
// code in the result code. Transfers run one after the other, in the order
// given; only they touch the session. The worker never touches the data tree.

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "MessageQueue/Message.h"
#include "commands/FtpSession.h"
#include "utils/Mutex.h"

class Channel;

class FtpWorker {
 public:
  using Transfer = std::function<eTCP_RESULT(myftp&)>;

  // `back`: the command channel, which the message returns through.
  explicit FtpWorker(std::shared_ptr<Channel> back);
  ~FtpWorker();  // ends a running transfer early, drops the waiting ones
  FtpWorker(const FtpWorker&) = delete;
  FtpWorker& operator=(const FtpWorker&) = delete;

  // Command thread: takes the message over. Its route gets one more stop at the
  // command thread, where it arrives with previousDestination() the command thread.
  void start(MessagePtr& message, Transfer transfer);

 private:
  struct Job {
    MessagePtr message;
    Transfer transfer;
  };

  void vRun();

  const std::shared_ptr<Channel> m_poBack;
  Mutex m_oMutex;
  CondVar m_oQueued;
  std::deque<Job> m_oJobs GUARDED_BY(m_oMutex);
  bool m_bStop GUARDED_BY(m_oMutex) = false;
  std::thread m_oThread;  // started with the first transfer; command thread only
  myftp m_oSession;       // the worker thread's only
};
