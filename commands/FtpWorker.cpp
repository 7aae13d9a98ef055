/*
 * Runs FTP transfers one at a time on a background thread. start() queues a message with its
 * transfer; vRun() takes it out, runs it without the mutex and sends the message back with the
 * result code.
 */
#include "commands/FtpWorker.h"

#include <pthread.h>

#include <exception>

#include "MessageQueue/Channels/Channel.h"
#include "utils/Debug.h"

FtpWorker::FtpWorker(std::shared_ptr<Channel> back) : m_poBack(std::move(back)) {}

FtpWorker::~FtpWorker() {
  {
    MutexLock lock(m_oMutex);
    m_bStop = true;
    m_oJobs.clear();
  }
  m_oQueued.notifyAll();
  // The stop flag is set before the abort, so the worker takes no further job; without the abort
  // the join would wait for the running transfer to end.
  m_oSession.abort();
  if (m_oThread.joinable()) m_oThread.join();
}

void FtpWorker::start(MessagePtr& message, Transfer transfer) {
  message->sendNextTo(E_THREAD_COMMAND);
  {
    MutexLock lock(m_oMutex);
    m_oJobs.push_back({std::move(message), std::move(transfer)});
  }
  m_oQueued.notifyOne();
  if (!m_oThread.joinable()) m_oThread = std::thread([this] { vRun(); });
}

void FtpWorker::vRun() {
  pthread_setname_np(pthread_self(), "FTP");
  for (;;) {
    Job job;
    {
      MutexLock lock(m_oMutex);
      m_oQueued.wait(m_oMutex, [this]() REQUIRES(m_oMutex) { return m_bStop || !m_oJobs.empty(); });
      if (m_bStop) return;
      job = std::move(m_oJobs.front());
      m_oJobs.pop_front();
    }
    // Stays in place when the transfer throws, so the message still returns, with an error code.
    eTCP_RESULT code = E_TCP_EXECUTION;
    try {
      code = job.transfer(m_oSession);
    } catch (const std::exception& e) {
      debugPrintf("Error: ftp transfer failed: %s", e.what());
    } catch (...) {
      debugPrintf("Error: ftp transfer failed");
    }
    job.message->m_stThreadMsg.eResultCode = code;
    // Blocks only on a full command inbox; the command thread never waits for us.
    m_poBack->sendMessage(job.message);
  }
}
