/*
 * Keeps evaluation cycles and project loads apart. The run engine brackets each cycle with
 * enterCycle and leaveCycle, the loader its work with holdForLoad and releaseAfterLoad; both sides
 * wait on one condition variable over flags guarded by one mutex. After vReset the gate is held,
 * so the first cycle waits for a release. shutdown ends both waits.
 */
#include "commands/RunEngineGate.h"

bool RunEngineGate::enterCycle() {
  std::unique_lock<std::mutex> lock(m_oMutex);
  m_oChanged.wait(lock, [this] { return m_bShutdown || !m_bHeldForLoad; });
  // Shutdown wins even when the gate is open; on false no cycle was entered, so m_bInCycle stays
  // unset.
  if (m_bShutdown) return false;
  m_bInCycle = true;
  return true;
}

void RunEngineGate::leaveCycle() {
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bInCycle = false;
  }
  m_oChanged.notify_all();
}

void RunEngineGate::holdForLoad() {
  std::unique_lock<std::mutex> lock(m_oMutex);
  // Held at once, so the run engine cannot start another cycle meanwhile.
  m_bHeldForLoad = true;
  m_oChanged.wait(lock, [this] { return m_bShutdown || !m_bInCycle; });
}

bool RunEngineGate::releaseAfterLoad() {
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (!m_bHeldForLoad) return false;
    m_bHeldForLoad = false;
  }
  m_oChanged.notify_all();
  return true;
}

void RunEngineGate::shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bShutdown = true;
  }
  m_oChanged.notify_all();
}

void RunEngineGate::vReset() {
  std::lock_guard<std::mutex> lock(m_oMutex);
  m_bHeldForLoad = true;
  m_bInCycle = false;
  m_bShutdown = false;
}

bool RunEngineGate::bHeldForLoad() const {
  std::lock_guard<std::mutex> lock(m_oMutex);
  return m_bHeldForLoad;
}

bool RunEngineGate::bInCycle() const {
  std::lock_guard<std::mutex> lock(m_oMutex);
  return m_bInCycle;
}
