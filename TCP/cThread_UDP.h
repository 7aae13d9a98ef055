#pragma once
// The worker thread of the UDP endpoint.

#include <memory>

#include "TCP/jComHandlerUDP.h"
#include "runtime/IRunnable.h"
#include "utils/Debug.h"

class Channel;

class cThread_UDP : public IRunnable {
 public:
  cThread_UDP(std::shared_ptr<Channel> channel, EnumThreadID id, Env& env)
      : IRunnable(E_THREAD_UNKNOWN), m_eThreadId(id), m_oHandler(std::move(channel), id, env) {}

  void setup() override { debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_eThreadId)); }
  void loop() override { m_oHandler.eStateMachine(); }
  void done() override { debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_eThreadId)); }
  // Any thread: ends the endpoint's pause so that the thread can be joined.
  void onCloseEvent() override { m_oHandler.vStop(); }

 private:
  const EnumThreadID m_eThreadId;  // for the log lines; the base has E_THREAD_UNKNOWN
  jComHandlerUDP m_oHandler;
};
