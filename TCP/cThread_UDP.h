#pragma once
// The worker thread of the UDP endpoint.

#include <memory>

#include "TCP/jComHandlerUDP.h"
#include "runtime/IRunnable.h"

class Channel;

class cThread_UDP : public IRunnable {
 public:
  cThread_UDP(std::shared_ptr<Channel> channel, EnumThreadID id);

  void setup() override;
  void loop() override;
  void done() override;
  // Any thread: ends the endpoint's pause so that the thread can be joined.
  void onCloseEvent() override { m_oHandler.vStop(); }

 private:
  const EnumThreadID m_eThreadId;  // for the log lines; the base has E_THREAD_UNKNOWN
  jComHandlerUDP m_oHandler;
};
