#pragma once
// The run engine's gate. The run engine holds it for each evaluation cycle; a
// project load holds it from the run-engine stop until the new tree is in place,
// so that no cycle evaluates the old project's data on the new tree. The gate is
// binary and only its holder opens it: a load-group command that did not stop the
// run engine before cannot let a cycle through. Safe for any thread.
// Lock order: the gate's cycle before g_RunMutex; its inner mutex, held only
// briefly, after it (a load opens the gate while it holds the tree).


#include "runtime/GlobalSemaphores.h"
#include "utils/Mutex.h"

class CAPABILITY("run-engine gate") RunEngineGate {
 public:
  // Stopped for a load from the start: the start-up project opens it first.
  RunEngineGate() = default;
  RunEngineGate(const RunEngineGate&) = delete;
  RunEngineGate& operator=(const RunEngineGate&) = delete;

  // Run engine, around each cycle. enterCycle waits while a load holds the gate;
  // false once the gate is shut down (the gate is then not taken).
  bool enterCycle() TRY_ACQUIRE(true);
  void leaveCycle() RELEASE();

  // Run-engine stop before a load: waits for the end of the current cycle, then
  // keeps the gate for the load. Returns at once while a load holds it already,
  // and once the gate is shut down.
  void stopForLoad();
  // After a load-group command: opens the gate a load holds; false, and nothing
  // changes, when no load holds it.
  bool releaseAfterLoad();

  // Every waiter returns, and every later wait returns at once.
  void shutdown();
  // Back to the state of the start; only while nobody uses the gate.
  void vReset();

  bool bStoppedForLoad() const;
  bool bInCycle() const;

 private:
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  CondVar m_oChanged;
  bool m_bStoppedForLoad GUARDED_BY(m_oMutex) = true;
  bool m_bInCycle GUARDED_BY(m_oMutex) = false;
  bool m_bShutdown GUARDED_BY(m_oMutex) = false;
};
