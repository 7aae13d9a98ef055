/*
 * Lets evaluation cycles and project loads take turns through three flags under one mutex. A cycle
 * waits while the stop flag is set; a load sets that flag and then waits for the running cycle to
 * leave. Shutdown ends both waits for good, until a reset.
 */
#include "evaluation/RunEngineGate.h"

bool RunEngineGate::enterCycle() {
  MutexLock lock(m_oMutex);
  m_oChanged.wait(m_oMutex,
                  [this]() REQUIRES(m_oMutex) { return m_bShutdown || !m_bStoppedForLoad; });
  // Shutdown wins over an open gate; the cycle flag stays false, so leaveCycle must not follow.
  if (m_bShutdown) return false;
  m_bInCycle = true;
  return true;
}

void RunEngineGate::leaveCycle() {
  {
    MutexLock lock(m_oMutex);
    m_bInCycle = false;
  }
  m_oChanged.notifyAll();
}

void RunEngineGate::stopForLoad() {
  MutexLock lock(m_oMutex);
  // Stopped at once, so the run engine cannot start another cycle meanwhile.
  m_bStoppedForLoad = true;
  m_oChanged.wait(m_oMutex,
                  [this]() REQUIRES(m_oMutex) { return m_bShutdown || !m_bInCycle; });
}

bool RunEngineGate::releaseAfterLoad() {
  {
    MutexLock lock(m_oMutex);
    // A second release finds the flag clear and wakes nobody.
    if (!m_bStoppedForLoad) return false;
    m_bStoppedForLoad = false;
  }
  m_oChanged.notifyAll();
  return true;
}

void RunEngineGate::shutdown() {
  {
    MutexLock lock(m_oMutex);
    m_bShutdown = true;
  }
  m_oChanged.notifyAll();
}

void RunEngineGate::vReset() {
  MutexLock lock(m_oMutex);
  m_bStoppedForLoad = true;
  m_bInCycle = false;
  m_bShutdown = false;
}

bool RunEngineGate::bStoppedForLoad() const {
  MutexLock lock(m_oMutex);
  return m_bStoppedForLoad;
}

bool RunEngineGate::bInCycle() const {
  MutexLock lock(m_oMutex);
  return m_bInCycle;
}
