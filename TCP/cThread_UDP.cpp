/*
 * Drives the UDP endpoint from a worker thread: each loop pass makes one call into the handler's
 * state machine, with start and finish logged.
 */
#include "TCP/cThread_UDP.h"

#include "utils/Debug.h"

cThread_UDP::cThread_UDP(std::shared_ptr<Channel> channel, EnumThreadID id)
    : IRunnable(E_THREAD_UNKNOWN), m_eThreadId(id), m_oHandler(std::move(channel), id) {}

void cThread_UDP::setup() { debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_eThreadId)); }

void cThread_UDP::loop() { m_oHandler.eStateMachine(); }

void cThread_UDP::done() { debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_eThreadId)); }
